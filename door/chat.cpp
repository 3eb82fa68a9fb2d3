/*
 * Holds a chat between the sysop and the caller, reading input in a loop until the answer is a
 * lone Escape. The caller's view and the local display setting are saved before the screen is
 * cleared and put back at the end, and the minutes spent are taken off door.sysopTimeAdjust.
 */
#include "door/chat.h"

#include <string>

#include "door/call_log.h"
#include "door/input.h"
#include "door/prompts.h"
#include "door/shell.h"
#include "platform/platform.h"
#include "records/door_state.h"
#include "screen/screen_control.h"
#include "screen/status_line.h"
#include "screen/text_output.h"

namespace {

// Reads the hours at positions 0 and 1 and the minutes at 3 and 4: "13:45" gives 825.
int16_t MinuteOfDay(const std::string& clock) {
  return static_cast<int16_t>(std::stoi(clock.substr(0, 2)) * 60 + std::stoi(clock.substr(3, 2)));
}

// Across midnight the end minute is the smaller one.
int16_t ChatMinutes(int16_t startMinute, int16_t endMinute) {
  // From 23:50 to 00:10 is 10 - 1430 = -1420, and adding 1440 gives 20.
  int minutes = endMinute - startMinute;
  if (minutes < 0) minutes += 1440;
  return static_cast<int16_t>(minutes);
}

}  // namespace

void SysopChat() {
  LogSysop(SysopDoing::Chat);
  int16_t savedDisplay = door.localDisplay;
  door.localDisplay = -1;
  CallerView view = SaveCallerView();

  std::string clock = TimeText();
  DoorClearScreen(0);
  DoorPrint(
      "Sysop CHAT active at " + clock.substr(0, 5),
      {.foreground = kWhite, .row = door.cursorRow, .column = door.cursorColumn, .newLine = true});

  int16_t startMinute = MinuteOfDay(clock);
  door.chatActive = 1;
  door.cursorRow = 3;
  door.cursorColumn = 1;

  Console& console = Os().console();
  for (;;) {
    console.MoveCursor(door.cursorRow, door.cursorColumn);
    if (door.lastAnswer == "\x1b") break;
    DoorInput({.echoForeground = kLightGreen,
               .returnAtMax = true,
               .promptForeground = kLightCyan,
               .echo = true});
  }

  // An Escape left here could end the next chat before its first input.
  door.lastAnswer.clear();
  DoorNewLines(2);
  clock = TimeText();
  DoorPrint(
      "Sysop CHAT ended at " + clock.substr(0, 5),
      {.foreground = kWhite, .row = door.cursorRow, .column = door.cursorColumn, .newLine = true});

  door.sysopTimeAdjust =
      static_cast<int16_t>(door.sysopTimeAdjust - ChatMinutes(startMinute, MinuteOfDay(clock)));
  UpdateStatusLine();

  door.chatActive = 0;
  door.localDisplay = savedDisplay;
  // With the local display off before the chat, its text is wiped from the sysop's screen, over
  // all 25 rows.
  if (door.localDisplay == 0) {
    console.SetColour(7, 0);
    console.SetWindow(1, 25);
    console.screen().Clear();
  }

  PressEnterPrompt();
  RestoreCallerView(view);
}
