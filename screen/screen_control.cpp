/*
 * Builds ANSI colour and clear sequences and applies them in up to three places: the caller's
 * screen model every time, the local console while door.localDisplay is -1, and the serial line
 * while door.localMode is 0. The clears take their colours from ColourSequence, so door.colourOn
 * governs them too. The cursor record in door is shared with DoorPrint, which makes the order of
 * prints and cursor moves matter here.
 */
#include "screen/screen_control.h"

#include <string_view>

#include "platform/platform.h"
#include "records/door_state.h"
#include "screen/caller_screen.h"
#include "screen/status_line.h"
#include "screen/text_output.h"
#include "serial/carrier.h"
#include "serial/serial_port.h"

namespace {

// Whole sequences up to the background part, which follows.
constexpr std::string_view kForegroundParts[16] = {
    "\x1b[0;30;", "\x1b[0;34;", "\x1b[0;32;", "\x1b[0;36;", "\x1b[0;31;", "\x1b[0;35;",
    "\x1b[0;33;", "\x1b[0;37;", "\x1b[1;30;", "\x1b[1;34;", "\x1b[1;32;", "\x1b[1;36;",
    "\x1b[1;31;", "\x1b[1;35;", "\x1b[1;33;", "\x1b[1;37;",
};
// Indexed by PC colour number, where blue and red trade places compared with ANSI: 1 gives 44m and
// 4 gives 41m.
constexpr std::string_view kBackgroundParts[8] = {"40m", "44m", "42m", "46m",
                                                  "41m", "45m", "43m", "47m"};
constexpr std::string_view kWhiteOnBlack[2] = {kForegroundParts[15], kBackgroundParts[0]};

}  // namespace

void ColourSequence(int16_t colour, int16_t background, std::string& foregroundPart,
                    std::string& backgroundPart) {
  const bool white = door.colourOn == 0;
  foregroundPart =
      !white && colour >= 0 && colour <= 15 ? kForegroundParts[colour] : kWhiteOnBlack[0];
  // Background 0 needs no case of its own, since the fallback is the same 40m.
  backgroundPart = !white && background >= 1 && background <= 7 ? kBackgroundParts[background]
                                                                : kWhiteOnBlack[1];
}

void AppendColourSequence(std::string& out, int16_t colour, int16_t background) {
  // Picks the parts by the same tests as the overload above, so a change to one belongs in both.
  const bool white = door.colourOn == 0;
  out += !white && colour >= 0 && colour <= 15 ? kForegroundParts[colour] : kWhiteOnBlack[0];
  out += !white && background >= 1 && background <= 7 ? kBackgroundParts[background]
                                                      : kWhiteOnBlack[1];
}

std::string ColourSequence(int16_t colour, int16_t background) {
  std::string sequence;
  AppendColourSequence(sequence, colour, background);
  return sequence;
}

std::string ClearSequence(int16_t background) {
  return ColourSequence(15, background) + "\x1b[2J";
}

void DoorClearScreen(int16_t& background) {
  door.cursorRow = 1;
  door.cursorColumn = 1;
  // Takes the multiple of eight off 8..31, so 17 gives 1 and 31 gives 7; 32 and above become 0. A
  // negative number stays as it is in the caller's variable and is drawn as black.
  if (background >= 32) {
    background = 0;
  } else if (background >= 24) {
    background = static_cast<int16_t>(background - 24);
  } else if (background >= 16) {
    background = static_cast<int16_t>(background - 16);
  } else if (background >= 8) {
    background = static_cast<int16_t>(background - 8);
  }
  std::string sequence = ClearSequence(background);
  // Without ANSI the caller gets a form feed, while the two screens below take the ANSI sequence
  // either way.
  if (door.localMode == 0) SendString(door.ansiOn == -1 ? sequence : std::string("\f"));
  if (door.localDisplay == -1) {
    Console& console = Os().console();
    console.MoveCursor(1, 1);
    console.Write(sequence + "\r\n");
    UpdateStatusLine();
  }
  CallerScreen().MoveCursor(1, 1);
  CallerScreen().Write(sequence + "\r\n");
  TakeCarrierEvent();
}

// Accepts a literal such as 0. Inside the body the named parameter is an lvalue, so the call goes
// to the overload above and does not recurse.
void DoorClearScreen(int16_t&& background) {
  DoorClearScreen(background);
}

void DoorClearToEol(int16_t row, int16_t column, int16_t background) {
  if (row < 1 || row > 23 || column < 1 || column > 80) return;
  std::string sequence = ColourSequence(15, background) + "\x1b[0K";
  Console& console = Os().console();
  if (door.localDisplay == -1) {
    console.MoveCursor(row, column);
    console.Write(sequence + "\r\n");
  }
  CallerScreen().MoveCursor(row, column);
  CallerScreen().Write(sequence + "\r\n");
  if (door.localMode == 0) {
    // The empty print only positions the caller's cursor, and it moves the cursor record to (row,
    // column) as well.
    DoorPrint(std::string_view{}, {.row = row, .column = column});
    SendString(sequence);
  }
  // Returns to the recorded cursor. With a remote caller that is now (row, column), because of the
  // print above; in local mode it is still the position held before the call.
  DoorPrint(std::string_view{}, {.row = door.cursorRow, .column = door.cursorColumn});
  console.MoveCursor(door.cursorRow, door.cursorColumn);
}

void SaveScreen(std::vector<uint16_t>& buffer, int16_t /*page*/, int16_t /*fast*/) {
  // Reads the console's model, so rows 24 and 25 are saved with whatever they show.
  const ScreenModel& screen = Os().console().screen();
  buffer.resize(ScreenModel::kRows * ScreenModel::kColumns);
  size_t n = 0;
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    for (int column = 1; column <= ScreenModel::kColumns; ++column) {
      const Cell& cell = screen.At(row, column);
      buffer[n++] = static_cast<uint16_t>(cell.ch | (cell.attr << 8));
    }
  }
}
