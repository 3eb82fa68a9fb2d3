#include "game/game.h"

#include <cctype>

#include "door/error_report.h"
#include "door/input.h"
#include "door/prompts.h"
#include "door/shutdown.h"
#include "door/startup.h"
#include "game/dialogue.h"
#include "game/instructions.h"
#include "league/league.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "records/door_state.h"
#include "screen/screen_control.h"
#include "screen/text_output.h"

namespace {

// The game's own line after the door's lines: "YES" (any case, nothing else)
// shows the answer key on the sysop's screen.
void ReadGameConfiguration() {
  std::string line;
  if (ReadConfigLine(line) && UpperCase(line) == "YES") showSolutionLocally = -1;
  CloseConfigFile();
}

void Greeting() {
  if (door.ansiOn == 0) {
    DoorPrint("You must be ANSI compatible to play this game",
              {.foreground = kLightCyan, .row = 12, .newLine = true, .centre = true});
    PressEnterPrompt();
    DoorExit("N");
  }
  DoorPrint(" ===> The Game of Divquest <=== ",
            {.foreground = kYellow, .background = kMagenta, .row = 4, .centre = true});
  DoorPrint("Get Instructions? [y/N] > ",
            {.foreground = kYellow, .row = 10, .column = 1, .centre = true});
  DoorInput({.maxLength = 1, .echoForeground = kLightMagenta, .returnAtMax = true, .echo = true});
  if (UpperCase(door.lastAnswer) == "Y") ShowInstructions();
}

// Games until the caller leaves; PlayGame comes back here only after "=".
[[noreturn]] void GameLoop() {
  for (;;) {
    PlayGame();
    DoorClearToEol(21, 1, 0);
    DoorPrint("Play another Game of Divquest? [Y/n] > ",
              {.foreground = kWhite, .row = 21, .centre = true});
    DoorInput({.echoForeground = kLightMagenta, .returnAtMax = true, .echo = true});
    if (UpperCase(door.lastAnswer) == "N") DoorExit("Y");
    DoorClearScreen(0);
  }
}

}  // namespace

void SetGameNames() {
  programName = "Divquest";
  programVersion = " Ver 1.9";
  shortName = "Dvquest";
}

void RunGame() {
  // A run-time failure anywhere, start-up included, ends in the error report.
  try {
    SetGameNames();
    SetScoresWrittenHandler(LeagueAfterScores);
    DoorStartup();
    ReadGameConfiguration();
    ProbeAnsi();
    Greeting();
    GameLoop();
  } catch (const RuntimeError& e) {
    ErrorReport(e);
  }
}
