/*
 * Paints the game screen from the global puzzle through DoorPrint, starting with a clear. The
 * division goes out from top to bottom, and its work rows name no row of their own: each starts
 * where the newline before it left the cursor, so their order fixes their places. Legend and key
 * area carry explicit positions and come afterwards.
 */
#include "game/board.h"

#include "game/puzzle.h"
#include "screen/screen_control.h"
#include "screen/text_output.h"

namespace {

struct LegendLine {
  int16_t row;
  const char* text;
  int16_t foreground, background;
};

constexpr LegendLine kLegend[] = {
    {7, " [!] = Toggle Color ON/OFF ", 10, 1},
    {9, " [.] = Quit back to the BBS ", 1, 2},
    {11, " [=] = See the Solution NOW ", 10, 1},
    {13, " [-] = See the Score Board ", 1, 2},
};

}  // namespace

std::string Underline(const std::string& line) {
  // A blank or empty line has no such character; lead then becomes the whole length, so no dashes
  // are drawn.
  size_t lead = line.find_first_not_of(' ');
  if (lead == std::string::npos) lead = line.size();
  return std::string(lead, ' ') + std::string(line.size() - lead, '-');
}

void DrawBoard() {
  const std::string indent(Puzzle::divisorWidth + 30, ' ');
  const auto& lines = puzzle.puzzleLines;

  DoorClearScreen(0);
  DoorPrint("===> ^D-I-V-Q-U-E-S-T^ <===", {.foreground = kLightMagenta,
                                            .row = 1,
                                            .newLine = true,
                                            .centre = true,
                                            .colourCodes = true});
  DoorPrint(indent + lines[12], {.foreground = kLightCyan, .row = 4, .column = 1, .newLine = true});
  DoorPrint(std::string(indent.size() - 1, ' ') + std::string(Puzzle::dividendWidth + 1, '-'),
            {.foreground = kYellow, .row = 5, .newLine = true});
  DoorPrint(
      std::string(indent.size() - Puzzle::divisorWidth - 3, ' ') + lines[10] + " ) " + lines[11],
      {.foreground = kLightCyan, .row = 6, .newLine = true});
  // Four passes of product, underline and remainder fill rows 7 to 18; lines the division leaves
  // blank are still printed, to keep the row count.
  for (int j = 1; j <= Puzzle::dividendWidth; j += 2) {
    DoorPrint(indent + lines[j], {.foreground = kLightCyan, .newLine = true});
    DoorPrint(indent + Underline(lines[j]), {.foreground = kLightCyan, .newLine = true});
    DoorPrint(indent + lines[j + 1], {.foreground = kLightCyan, .newLine = true});
  }
  for (const LegendLine& l : kLegend)
    DoorPrint(l.text,
              {.foreground = l.foreground, .background = l.background, .row = l.row, .column = 50});
  DoorPrint("0123456789", {.foreground = kYellow, .row = 9, .column = 13, .newLine = true});
  DoorPrint("Solution: [          ]",
            {.foreground = kYellow, .row = 10, .column = 2, .newLine = true});
  DoorPrint(" [*] = Number NOT used ",
            {.foreground = kBlue, .background = kGreen, .row = 12, .column = 2, .newLine = true});
  // Goes over the ten blanks between the brackets, columns 13 to 22, and must stay last to leave
  // the cursor in column 23.
  DoorPrint(puzzle.playerKey, {.foreground = kWhite, .background = kBlue, .row = 10, .column = 13});
}
