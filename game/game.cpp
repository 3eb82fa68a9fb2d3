#include "game/game.h"

#include "door/door_state.h"
#include "door/input.h"
#include "door/shutdown.h"
#include "door/startup.h"
#include "platform/errors.h"
#include "screen/error_report.h"
#include "screen/text_output.h"

void RunGame() {
  try {
    programName = "Divquest";
    programVersion = " Ver 1.9";
    shortName = "Dvquest";
    DoorStartup();
    CloseConfigFile();
    ProbeAnsi();
    DoorPrint(" ===> The Game of Divquest <=== ", 14, 5, 0, 0, 4, 0, 0, 1, 0, 0);
    DoorPrint("Get Instructions? [y/N] > ", 14, 0, 0, 0, 10, 1, 0, 1, 0, 0);
    DoorInput(1, 0, 13, 0, 1, "", 0, 0, 0, 0, 1);
    DoorExit("Y");
  } catch (const RuntimeError& e) {
    ErrorReport(e.errorNumber, e.location);
  }
}
