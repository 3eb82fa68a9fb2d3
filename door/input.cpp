#include "door/input.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "door/supervision.h"
#include "door/sysop_keys.h"
#include "platform/platform.h"
#include "records/door_state.h"
#include "screen/caller_screen.h"
#include "screen/status_line.h"
#include "screen/text_output.h"
#include "serial/serial_port.h"

namespace {

constexpr size_t kMaxWrappedLines = 20;

// Whether `key` compares greater than the one-character string of `code`, byte
// by byte as the door compares strings (an extended key starts with 0).
bool Greater(const std::string& key, unsigned char code) {
  if (key.empty()) return false;
  auto first = static_cast<unsigned char>(key[0]);
  return first > code || (first == code && key.size() > 1);
}

bool IsAccepted(const std::string& key) {
  return key.size() == 1 && Greater(key, 31) && !Greater(key, 127);
}

struct Entry {
  int32_t entryTime = 0;
  int16_t startColumn = 0;
  std::vector<std::string> wrapped;
  size_t wrappedTotal = 0;
};

size_t AnswerLength(const Entry& e) {
  return door.lastAnswer.size() + e.wrappedTotal;
}

// `tailEnd` is the column of the answer's last character: where it was echoed,
// which is column 80 itself when the column was already held there.
void WrapLine(Entry& e, int16_t echoForeground, int16_t echoBackground, int16_t tailEnd) {
  size_t blank = door.lastAnswer.rfind(' ');
  if (blank == std::string::npos) return;
  std::string tail = door.lastAnswer.substr(blank + 1);
  std::string head = door.lastAnswer.substr(0, blank + 1);
  if (e.wrapped.size() == kMaxWrappedLines) ThrowRuntimeError(9, "more than 20 wrapped lines");
  e.wrappedTotal += head.size();
  e.wrapped.push_back(std::move(head));
  door.cursorColumn = static_cast<int16_t>(tailEnd + 1 - static_cast<int16_t>(tail.size()));
  door.suppressColourCodes = 1;
  DoorPrint(std::string(tail.size(), ' '), {.foreground = echoForeground,
                                            .background = echoBackground,
                                            .row = door.cursorRow,
                                            .column = door.cursorColumn,
                                            .newLine = true});
  door.suppressColourCodes = 1;
  DoorPrint(tail, {.foreground = echoForeground,
                   .background = echoBackground,
                   .row = door.cursorRow,
                   .column = door.cursorColumn});
  door.lastAnswer = tail;
}

void Backspace(Entry& e) {
  if (!door.lastAnswer.empty()) {
    if (door.localDisplay == -1) {
      LocalBackspace(door.cursorRow, door.cursorColumn);
    } else if (door.cursorColumn > 1) {
      --door.cursorColumn;
    } else if (door.cursorRow > 1) {
      --door.cursorRow;
      door.cursorColumn = 80;
    }
    if (door.localMode == 0) SendString("\b \b");
    CallerScreen().Write("\b \b");
    door.lastAnswer.pop_back();
    Console& console = Os().console();
    console.MoveCursor(door.cursorRow, door.cursorColumn);
    console.ShowCursor(true);
  }
  if (door.lastAnswer.empty() && !e.wrapped.empty()) {
    door.lastAnswer = e.wrapped.back();
    size_t base = e.wrapped.size() == 1 ? static_cast<size_t>(e.startColumn) : 1;
    door.cursorColumn = static_cast<int16_t>(door.lastAnswer.size() + base);
    door.cursorRow = static_cast<int16_t>(door.cursorRow - 1);
    DoorPrint(std::string_view{},
              {.foreground = kWhite, .row = door.cursorRow, .column = door.cursorColumn});
    e.wrapped.pop_back();
    e.wrappedTotal = 0;
    for (const std::string& line : e.wrapped) e.wrappedTotal += line.size();
  }
}

void Finish(Entry& e) {
  if (door.suppressInputNewline == 1) {
    door.suppressInputNewline = 0;
  } else {
    DoorNewLines(1);
  }
  std::string joined;
  for (const std::string& line : e.wrapped) joined += line;
  door.lastAnswer = joined + door.lastAnswer;
}

// Whole seconds until the next second at which a turn can act without a key:
// the status refresh on each 30-second boundary, the call's own time-out, and
// what CheckTime watches. Nothing else in a turn changes with the clock.
int32_t SecondsToNextTurn(Entry& e, int32_t timeoutSeconds, int32_t refreshedAt) {
  int32_t now = SecondsOfDay();
  // Midnight is a boundary too, so no wait reaches past it.
  int32_t next = now % 30 == 0 && refreshedAt != now ? 0 : 30 - now % 30;
  // The time of day and the minutes shown change on the minute: a refresh half
  // past it that would draw what is there already is no moment to wake for.
  if (next > 0 && (now + next) % 60 == 30 && StatusLineUpToDate(now)) next += 30;
  // Nobody sees the local screen (a door without a sysop attached): of the
  // status line's refreshes only the time limit's is a moment to wake for. The
  // wait sleeps past the others, and keys need not come on one, so the minutes
  // are counted here, for this minute; they fall by one a minute, and the
  // refresh that finds fewer than 2 is the one minutesLeft - 1 minutes on. An
  // attaching sysop wakes the wait and is shown the status line at once.
  if (next > 0 && !Os().console().Seen()) {
    CountMinutes();
    if (door.minutesLeft >= 2) next = (now / 60 + door.minutesLeft - 1) * 60 - now;
    next = std::min(next, 86400 - now);
  }
  if (timeoutSeconds != 0) {
    int64_t due = int64_t{e.entryTime} + std::llabs(timeoutSeconds) + 1 - now;
    if (due >= 0 && due < next) next = static_cast<int32_t>(due);
  }
  return SecondsToNextCheck(door.lastKeyTime, now, next);
}

}  // namespace

void KeyCode(std::string& key) {
  std::string padded = key + std::string(2, '\0');
  auto low = static_cast<unsigned char>(padded[0]);
  auto high = static_cast<unsigned char>(padded[1]);
  door.lastKeyCode = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

void LocalBackspace(int16_t& row, int16_t& column) {
  ScreenModel& screen = Os().console().screen();
  int r = screen.CursorRow(), c = screen.CursorColumn();
  if (c > 1) {
    --c;
  } else if (r > 1) {
    --r;
    c = ScreenModel::kColumns;
  }
  screen.PutCell(r, c, ' ', screen.Attribute());
  screen.MoveCursor(r, c);
  row = static_cast<int16_t>(r);
  column = static_cast<int16_t>(c);
}

void DoorInput(const InputOptions& options) {
  const int16_t maxLength = options.maxLength, returnAtMax = options.returnAtMax;
  const int16_t echoForeground = options.echoForeground;
  const int16_t echoBackground = options.echoBackground;
  Console& console = Os().console();
  console.ShowCursor(true);
  door.lastAnswer.clear();
  Entry e;
  door.lastKeyTime = SecondsOfDay();
  e.entryTime = door.lastKeyTime;
  e.startColumn = door.cursorColumn;
  DoorPrint(std::string_view(options.prompt), {.foreground = options.promptForeground,
                                               .background = options.promptBackground,
                                               .row = options.promptRow,
                                               .column = options.promptColumn,
                                               .colourCodes = true});

  // The second of the last status refresh: once per 30-second boundary, also
  // when the wait sleeps from one boundary to the next.
  int32_t refreshedAt = -1;
  bool seen = console.Seen();
  for (;;) {
    // One clock reading serves the turn's checks and the time of a key read in
    // it: nothing between them waits.
    int32_t now = SecondsOfDay();
    CheckTime(door.lastKeyTime, now);
    bool seenNow = console.Seen();
    if ((now % 30 == 0 && refreshedAt != now) || (seenNow && !seen)) {
      UpdateStatusLine();
      refreshedAt = now;
    }
    seen = seenNow;
    TakeCarrierEvent();
    // Read to its end with no wait since (a new question after a key), the line
    // has nothing to tell yet: the wait below watches it for keys and the
    // hang-up alike, and a hang-up it sees is acted on before any key is read.
    LineBackend* turnLine = door.localMode == 0 ? CurrentLine() : nullptr;
    bool quiet = turnLine != nullptr && turnLine->ReadToItsEnd();
    if (door.localMode == 0 && !quiet && CarrierLost() != 0) HandleCarrierLoss();

    std::string remote;
    if (door.localMode == 0) remote.assign(1, quiet ? '\0' : static_cast<char>(ReadChar()));
    std::string local = NextLocalKey();

    if (local == "\b" || remote == "\b") {
      Backspace(e);
    } else if (local == "\r" || remote == "\r") {
      Finish(e);
      return;
    } else if (Greater(local, 31) || Greater(remote, 31)) {
      if (!Greater(local, 127) && !Greater(remote, 127)) {
        door.lastKeyTime = now;
        door.suppressColourCodes = 1;
        if (AnswerLength(e) == static_cast<size_t>(maxLength) && returnAtMax == 0) {
          DoorPrint(std::string_view{}, {.foreground = kWhite, .bell = true});
        } else {
          std::string taken = IsAccepted(local) ? local : remote;
          // Without an echo nothing moved: the answer ends just before the column.
          int16_t tailEnd = static_cast<int16_t>(door.cursorColumn - 1);
          if (options.echo == 1) {
            tailEnd = std::clamp<int16_t>(door.cursorColumn, 1, 80);
            DoorPrint(taken, {.foreground = echoForeground, .background = echoBackground});
          }
          door.suppressColourCodes = 0;
          door.lastAnswer += taken;
          if (door.cursorColumn >= 80) WrapLine(e, echoForeground, echoBackground, tailEnd);
          if (maxLength > 0 && AnswerLength(e) >= static_cast<size_t>(maxLength) &&
              returnAtMax == 1) {
            Finish(e);
            return;
          }
        }
      }
    }

    if (!local.empty()) {
      door.lastKeyTime = SecondsOfDay();
      KeyCode(local);
      if (SysopKey(door.lastKeyCode)) return;
    }

    if (options.timeoutSeconds != 0 &&
        static_cast<int64_t>(SecondsOfDay()) - e.entryTime > std::llabs(options.timeoutSeconds)) {
      door.lastAnswer = "-1";
      return;
    }

    // Nothing more is there: wait for the line, the keyboard, a signal or the
    // next second at which a check above can act, instead of spinning. After a
    // key that emptied the line, the turn that would only find that out is the
    // wait itself, which ends at once when anything is due.
    LineBackend* line = door.localMode == 0 ? CurrentLine() : nullptr;
    bool nothingRead = remote.empty() || remote[0] == '\0';
    bool lineDone = line == nullptr || (nothingRead ? !line->TakenIn() : line->ReadToItsEnd());
    if (local.empty() && lineDone && !CarrierEventRaised()) FlushOutput();
    if (local.empty() && lineDone && !CarrierEventRaised()) {
      LineWatch watch = line != nullptr ? line->Watch() : LineWatch{};
      Os().WaitForInput(watch, SecondsToNextTurn(e, options.timeoutSeconds, refreshedAt));
      if (line != nullptr && line == CurrentLine()) line->Watched(watch);
    }
  }
}
