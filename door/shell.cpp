#include "door/shell.h"

#include "door/door_state.h"
#include "door/prompts.h"
#include "platform/platform.h"
#include "screen/caller_screen.h"
#include "screen/error_report.h"
#include "screen/screen_control.h"
#include "screen/screen_restore.h"
#include "screen/text_output.h"

namespace {

constexpr int16_t kShellUnavailable = 68;
constexpr int16_t kShellLocation = 5;

void LogShellFailure() {
  try {
    std::string line = ErrorLogLine(kShellUnavailable, kShellLocation, DateText(), TimeText());
    Os().files().Append("LINTEL.ERR", line + "\r\n");
  } catch (const RuntimeError&) {
    // The note is for the sysop only; the call goes on without it.
  }
}

}  // namespace

CallerView SaveCallerView() {
  CallerView view;
  // The caller's own screen, not the local one: the sysop may have switched the
  // local display off, and the local screen shows what only the sysop may see.
  SaveCallerScreen(view.image);
  view.row = door.cursorRow;
  view.column = door.cursorColumn;
  view.answer = door.lastAnswer;
  return view;
}

void RestoreCallerView(const CallerView& view) {
  RestoreScreen(view.image);
  door.cursorRow = view.row;
  door.cursorColumn = view.column;
  DoorPrint("", 15, 0, 0, 0, door.cursorRow, door.cursorColumn, 0, 0, 0, 0);
  door.lastAnswer = view.answer;
}

void SysopShell() {
  CallerView view = SaveCallerView();

  DoorNewLines(1);
  DoorPrint("Sysop has exited to DOS ...", 12, 0, 0, 0, 0, 0, 1, 0, 0, 0);
  DoorNewLines(1);

  Console& console = Os().console();
  console.SetWindow(1, 25);
  console.screen().Clear();
  console.Present();
  bool ran = Os().RunShell();
  console.screen().Clear();
  if (!ran) LogShellFailure();

  door.lastKeyTime = SecondsOfDay();

  DoorClearScreen(0);
  DoorNewLines(2);
  DoorPrint("I'm back. Thanks for waiting!", 11, 0, 0, 0, 0, 0, 1, 1, 0, 0);
  PressEnterPrompt();

  RestoreCallerView(view);
}
