/*
 * Turns the events of a call into lines of text and passes them to the platform's log through one
 * gate, which adds the node number and drops whatever comes once the call has ended. The lines are
 * built from the caller and door records as they stand at that moment, so those must be filled in
 * before the start is logged. The reason for the end is stored first and written later, when the
 * end itself is logged; a run-time error brings its own reason.
 */
#include "door/call_log.h"

#include <cstring>
#include <string>

#include "door/startup.h"
#include "platform/carrier_event.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "screen/status_line.h"
#include "serial/serial_port.h"

namespace {

bool ended = false;
bool reasonGiven = false;
std::string endReason;

void Entry(const std::string& text) {
  if (ended) return;
  Os().LogCall("node " + std::to_string(caller.nodeNumber) + " " + text);
}

std::string Minutes(int32_t n) {
  // Minus one is singular too; zero gives "0 minutes".
  return std::to_string(n) + (n == 1 || n == -1 ? " minute" : " minutes");
}

// The drop file as the sysop named it, without its directory.
std::string DropFileName() {
  if (CommandLineHas("LOCAL")) return "no drop file";
  size_t slash = door.dropFilePath.find_last_of("/\\");
  // Either kind of slash ends the directory, so "C:\BBS\NODE3\DOOR.SYS" gives "DOOR.SYS".
  return slash == std::string::npos ? door.dropFilePath : door.dropFilePath.substr(slash + 1);
}

std::string Where() {
  if (door.localMode != 0) return "local";
  std::string where = "remote on ";
  // The order matters: a handed-over line is named by its handle even when useFossil is 1.
  if (door.lineHandedOver == -1) {
    where += "inherited handle " + std::to_string(door.lineHandle);
  } else if (door.useFossil == 1) {
    where += "stdin/stdout";
  } else {
    where += "COM" + std::to_string(door.commPort);
  }
  const LineBackend* line = CurrentLine();
  std::string kind = line != nullptr ? line->Describe() : "";
  return kind.empty() ? where : where + " (" + kind + ")";
}

std::string SignalName(int signal) {
  // The abbreviation comes without its "SIG", and is null for a number the C library does not
  // know, which is then logged as the bare number.
  const char* abbreviation = ::sigabbrev_np(signal);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation : std::to_string(signal);
}

// What raised the carrier event.
std::string LineGoneReason() {
  switch (CarrierEventCause()) {
    case CarrierCause::Signal:
      return "signal " + SignalName(CarrierEventSignal());
    case CarrierCause::Stalled:
      return "line stalled";
    case CarrierCause::Lost:
    case CarrierCause::None:
      break;
  }
  return "lost carrier";
}

void LogEnd(const std::string& reason) {
  if (ended) return;
  CountMinutes();
  Entry("call ended: " + reason + ", " + Minutes(door.minutesInDoor) + " used");
  // Set only after Entry, which would otherwise drop the end line itself.
  ended = true;
}

}  // namespace

void LogCallStart() {
  std::string name = caller.userName;
  // Blanked in a copy, so the caller record keeps the name as it was, and before the trimming, so
  // that blanks made here can be trimmed as well.
  BlankControlCharacters(name);
  Entry("call began: \"" + Cp437ToUtf8(TrimBlanks(name)) + "\", " + DropFileName() + ", " +
        Where() + ", " + Minutes(door.minutesLeft) + " left");
}

void LogScore(int32_t score, int place) {
  if (place < 0) return;
  std::string text = "score " + std::to_string(score);
  Entry(place == 0 ? text + " not placed on the top ten"
                   : text + " placed " + std::to_string(place) + " on the top ten");
}

void LogSysop(SysopDoing doing, int32_t amount) {
  switch (doing) {
    case SysopDoing::Attached:
      Entry("sysop attached");
      break;
    case SysopDoing::Detached:
      Entry("sysop detached");
      break;
    case SysopDoing::Chat:
      Entry("sysop began a chat");
      break;
    case SysopDoing::Shell:
      Entry("sysop shelled out");
      break;
    case SysopDoing::Time:
      // The verb carries the sign, so -5 reads "sysop took 5 minutes".
      Entry(std::string(amount < 0 ? "sysop took " : "sysop gave ") +
            Minutes(amount < 0 ? -amount : amount));
      break;
    case SysopDoing::Level:
      Entry("sysop set the level to " + std::to_string(amount));
      break;
  }
}

void EndingBecause(CallEnd reason) {
  if (reasonGiven) return;
  reasonGiven = true;
  switch (reason) {
    case CallEnd::Quit:
      endReason = "quit";
      break;
    case CallEnd::LineGone:
      // The cause is read now and kept as text, so a later carrier event does not change the
      // logged reason.
      endReason = LineGoneReason();
      break;
    case CallEnd::TimeExpired:
      endReason = "time expired";
      break;
    case CallEnd::KeyboardTimeout:
      endReason = "keyboard time-out";
      break;
    case CallEnd::Sysop:
      endReason = "thrown out by the sysop";
      break;
  }
}

void LogCallEnd() {
  LogEnd(reasonGiven ? endReason : "quit");
}

void LogCallEnd(const RuntimeError& error) {
  // Passes over any reason stored by EndingBecause: the error is what gets logged.
  LogEnd("run-time error " + std::to_string(error.errorNumber) + " at location " +
         std::to_string(error.location));
}

void ResetCallLog() {
  ended = false;
  reasonGiven = false;
  endReason.clear();
}
