#include "door/shell.h"

#include "door/call_log.h"
#include "door/error_report.h"
#include "door/prompts.h"
#include "platform/platform.h"
#include "records/door_state.h"
#include "screen/caller_screen.h"
#include "screen/screen_control.h"
#include "screen/screen_restore.h"
#include "screen/status_line.h"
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
  DoorPrint("", {.foreground = kWhite, .row = door.cursorRow, .column = door.cursorColumn});
  door.lastAnswer = view.answer;
}

void SysopShell() {
  // Only at the door's own terminal, and only when it is the sysop's: an attached
  // sysop is told so on his view, and the caller sees nothing of it.
  if (Os().Terminal() != DoorTerminal::Sysops) {
    StatusLineNote(" F5: the shell needs the door's own terminal, trusted as the sysop's");
    return;
  }
  LogSysop(SysopDoing::Shell);
  CallerView view = SaveCallerView();

  DoorNewLines(1);
  DoorPrint("Sysop has exited to DOS ...", {.foreground = kLightRed, .newLine = true});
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
  DoorPrint("I'm back. Thanks for waiting!",
            {.foreground = kLightCyan, .newLine = true, .centre = true});
  PressEnterPrompt();

  RestoreCallerView(view);
}
