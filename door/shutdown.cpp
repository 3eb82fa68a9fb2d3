/*
 * Ends a call by throwing ProgramEnd, so no caller of DoorExit gets control back. The goodbye text
 * goes out and the drop file is written before the port closes, and the end of the call is logged
 * last. Which steps run depends on the mode, the command line and the shared door record.
 */
#include "door/shutdown.h"

#include "door/call_log.h"
#include "door/error_report.h"
#include "door/startup.h"
#include "door/supervision.h"
#include "dropfiles/drop_file.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "records/door_state.h"
#include "screen/text_output.h"
#include "serial/pause.h"
#include "serial/serial_port.h"

namespace {

// One goodbye line: centred for ANSI callers, indented by blanks for the others.
void GoodbyeLine(const std::string& coded, size_t visibleLength, int16_t colour, int16_t newLine) {
  bool ansi = door.ansiOn == -1;
  // The visible length comes separately because the ^ and | marks in the coded text take no column
  // on the screen.
  std::string text = ansi ? coded : std::string(GoodbyeIndent(visibleLength), ' ') + coded;
  DoorPrint(text, {.foreground = colour, .newLine = newLine, .centre = ansi, .colourCodes = true});
}

void SayGoodbye() {
  std::string bbs = TrimBlanks(door.bbsSoftwareName);
  DoorNewLines(1);
  GoodbyeLine("Thank you for using ^" + programName + "^",
              std::string("Thank you for using ").size() + programName.size(), 14, 1);
  DoorNewLines(1);
  GoodbyeLine(
      "Please wait while |" + bbs + "| reloads.",
      std::string("Please wait while ").size() + bbs.size() + std::string(" RELOADS.").size(), 11,
      0);
  // The line before was printed without a line end; this blank supplies it.
  DoorPrint(" ", {.foreground = kWhite, .newLine = true});
}

void WriteBack() {
  bool written = false;
  try {
    written = WriteDropFile();
  } catch (const RuntimeError& error) {
    ErrorReport(error);
  }
  if (written) return;
  ErrorScreen();
  Os().console().Print("Error writing System File!!");
  Pause(4);
}

}  // namespace

int16_t GoodbyeIndent(size_t length) {
  // At least 2 columns of room remain, so the result stays between 1 and 40 and is never a
  // negative count of blanks.
  int room = 80 - static_cast<int>(length > 78 ? 78 : length);
  int half = room / 2;
  // Length 29 leaves 51, and 25.5 becomes 26; length 27 leaves 53, and 26.5 stays 26.
  if (room % 2 != 0 && half % 2 != 0) ++half;  // x.5 goes to the even neighbour
  return static_cast<int16_t>(half);
}

void DoorExit(const std::string& mode) {
  EndSupervision();
  CloseConfigFile();
  if (CommandLineHas("LOCAL")) {
    Console& console = Os().console();
    console.NewLine();
    console.Print("Returning you to DOS");
    console.NewLine();
  } else {
    if (mode == "Y" || mode == "y") SayGoodbye();
    WriteBack();
  }
  // This goes by localMode, not by the LOCAL word: a connect speed of LOCAL in the drop file can
  // set it too, and start-up then opened no port.
  if (door.localMode == 0) ClosePort();
  CloseConfigFile();
  LogCallEnd();
  throw ProgramEnd{0};
}
