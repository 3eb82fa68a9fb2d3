#include "game/game.h"

#include <cctype>

#include "door/door_state.h"
#include "door/input.h"
#include "door/prompts.h"
#include "door/shutdown.h"
#include "door/startup.h"
#include "game/dialogue.h"
#include "game/instructions.h"
#include "platform/errors.h"
#include "screen/error_report.h"
#include "screen/screen_control.h"
#include "screen/text_output.h"

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The game's own line after the door's lines: "YES" (any case, nothing else)
// shows the answer key on the sysop's screen.
void ReadGameConfiguration() {
  std::string line;
  if (ReadConfigLine(line) && Upper(line) == "YES") showSolutionLocally = -1;
  CloseConfigFile();
}

void Greeting() {
  if (door.ansiOn == 0) {
    DoorPrint("You must be ANSI compatible to play this game", 11, 0, 0, 0, 12, 0, 1, 1, 0, 0);
    PressEnterPrompt();
    DoorExit("N");
  }
  DoorPrint(" ===> The Game of Divquest <=== ", 14, 5, 0, 0, 4, 0, 0, 1, 0, 0);
  DoorPrint("Get Instructions? [y/N] > ", 14, 0, 0, 0, 10, 1, 0, 1, 0, 0);
  DoorInput(1, 0, 13, 0, 1, "", 0, 0, 0, 0, 1);
  if (Upper(door.lastAnswer) == "Y") ShowInstructions();
}

// Games until the caller leaves; PlayGame comes back here only after "=".
[[noreturn]] void GameLoop() {
  for (;;) {
    PlayGame();
    DoorClearToEol(21, 1, 0);
    DoorPrint("Play another Game of Divquest? [Y/n] > ", 15, 0, 0, 0, 21, 0, 0, 1, 0, 0);
    DoorInput(0, 0, 13, 0, 1, "", 0, 0, 0, 0, 1);
    if (Upper(door.lastAnswer) == "N") DoorExit("Y");
    DoorClearScreen(0);
  }
}

}  // namespace

void RunGame() {
  // A run-time failure anywhere, start-up included, ends in the error report.
  try {
    programName = "Divquest";
    programVersion = " Ver 1.9";
    shortName = "Dvquest";
    DoorStartup();
    ReadGameConfiguration();
    ProbeAnsi();
    Greeting();
    GameLoop();
  } catch (const RuntimeError& e) {
    ErrorReport(e.errorNumber, e.location);
  }
}
