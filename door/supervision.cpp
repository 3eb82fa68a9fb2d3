#include "door/supervision.h"

#include <string>

#include "door/call_log.h"
#include "door/error_report.h"
#include "door/shutdown.h"
#include "door/startup.h"
#include "door/sysop_keys.h"
#include "platform/call_log.h"
#include "platform/platform.h"
#include "records/door_state.h"
#include "screen/screen_control.h"
#include "screen/status_line.h"
#include "screen/text_output.h"
#include "serial/pause.h"
#include "serial/serial_port.h"

namespace {

// The two idle windows in which the port is reset (both ends included).
constexpr int32_t kResetWindows[2][2] = {{50, 55}, {110, 115}};

bool InResetWindow(int32_t idle) {
  for (const auto& window : kResetWindows)
    if (idle >= window[0] && idle <= window[1]) return true;
  return false;
}

[[noreturn]] void TimeExpired() {
  DoorNewLines(1);
  DoorPrint("Sorry, but your time has expired!",
            {.foreground = kLightRed, .bell = true, .newLine = true, .centre = true});
  EndingBecause(CallEnd::TimeExpired);
  DoorExit("Y");
}

// Asked while a send waits for the caller's full line: the minutes run on.
bool TimeRanOut() {
  CountMinutes();
  return door.minutesLeft < 2;
}

bool PortResets() {
  return !(door.localMode != 0 && door.connectSpeed == "LOCAL");
}

int32_t KeyboardTimeout() {
  return door.keyboardTimeout < 60 ? 300 : door.keyboardTimeout;
}

// In local mode there is no carrier: a raised event (a hang-up or termination
// signal) ends the door. In remote mode a disarmed event waits for the handler.
void OnCarrierEvent(bool armed) {
  if (armed) HandleCarrierLoss();
  if (door.localMode == 0) return;
  EndingBecause(CallEnd::LineGone);
  DoorExit("N");
}

}  // namespace

int32_t SecondsToNextCheck(int32_t lastKeyTime, int32_t now, int32_t most) {
  if (door.minutesLeft < 2) return 0;  // a refresh just counted the last minute
  if (lastKeyTime < 1) lastKeyTime = now;
  int32_t idle = now - lastKeyTime;
  int32_t next = most;
  auto due = [&](int32_t atIdle) {
    if (atIdle >= idle && atIdle - idle < next) next = atIdle - idle;
  };
  due(KeyboardTimeout() + 1);
  if (PortResets()) {
    if (InResetWindow(idle)) return 0;
    for (const auto& window : kResetWindows) due(window[0]);
  }
  return next;
}

void CheckTime(int32_t& lastKeyTime) {
  int32_t now = SecondsOfDay();
  CheckTime(lastKeyTime, now);
}

void CheckTime(int32_t& lastKeyTime, int32_t& now) {
  if (lastKeyTime < 1) lastKeyTime = now;
  int32_t idle = now - lastKeyTime;
  door.keyboardTimeout = static_cast<int16_t>(KeyboardTimeout());

  if (idle > door.keyboardTimeout) {
    std::string minutes = " " + std::to_string(door.keyboardTimeout / 60);
    std::string fraction = std::to_string(door.keyboardTimeout % 60 * 100 / 60);
    DoorNewLines(2);
    DoorPrint("Keyboard timeout after" + minutes + "." + fraction + " minutes . . .",
              {.foreground = kLightRed, .bell = true, .newLine = true, .centre = true});
    Pause(3);
    EndingBecause(CallEnd::KeyboardTimeout);
    DoorExit("Y");
  }
  if (door.minutesLeft < 2) TimeExpired();

  Console& console = Os().console();
  if (console.screen().CursorRow() != door.cursorRow ||
      console.screen().CursorColumn() != door.cursorColumn)
    console.MoveCursor(door.cursorRow, door.cursorColumn);

  // Some modems and FOSSIL drivers drop a quiet line; reopening it in these two
  // windows of a long idle spell keeps it alive.
  if (InResetWindow(idle) && PortResets()) {
    ArmCarrierHandler(false);
    ClosePort();
    Pause(2);
    OpenCallerLine();
    if (CarrierLost() == 0) {
      ArmCarrierHandler(true);
      door.localMode = 0;
    } else {
      HandleCarrierLoss();
    }
    now = SecondsOfDay();
  }
}

void HandleCarrierLoss() {
  EndingBecause(CallEnd::LineGone);
  EndSupervision();
  if (door.localDisplay == -1) {
    DoorClearScreen(0);
    Console& console = Os().console();
    console.MoveCursor(10, 20);
    console.SetColour(12, 0);
    console.Print("Carrier lost ...");
    console.SetColour(11, 0);
    console.Print(" Loading " + door.bbsSoftwareName);
    console.NewLine();
  }
  DoorExit("N");
}

void InstallDoorHandlers() {
  SetCarrierHandler(OnCarrierEvent);
  SetSendWaitHandlers(TimeRanOut, TimeExpired);
  SetPauseKeyHandler(ServeKeysInPause);
  SetErrorReporter(ErrorReport);
  SetSysopPresenceHandler([](SysopPresence presence) {
    LogSysop(presence == SysopPresence::Attached ? SysopDoing::Attached : SysopDoing::Detached);
  });
}

void ResetSupervision() {
  ResetCarrierSupervision();
  DropHeldKeys();
  InstallDoorHandlers();
}
