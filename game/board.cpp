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
  size_t lead = line.find_first_not_of(' ');
  if (lead == std::string::npos) lead = line.size();
  return std::string(lead, ' ') + std::string(line.size() - lead, '-');
}

void DrawBoard() {
  const std::string indent(Puzzle::divisorWidth + 30, ' ');
  const auto& lines = puzzle.puzzleLines;

  DoorClearScreen(0);
  DoorPrint("===> ^D-I-V-Q-U-E-S-T^ <===", 13, 0, 0, 0, 1, 0, 1, 1, 0, 1);
  DoorPrint(indent + lines[12], 11, 0, 0, 0, 4, 1, 1, 0, 0, 0);
  DoorPrint(std::string(indent.size() - 1, ' ') + std::string(Puzzle::dividendWidth + 1, '-'), 14,
            0, 0, 0, 5, 0, 1, 0, 0, 0);
  DoorPrint(
      std::string(indent.size() - Puzzle::divisorWidth - 3, ' ') + lines[10] + " ) " + lines[11],
      11, 0, 0, 0, 6, 0, 1, 0, 0, 0);
  for (int j = 1; j <= Puzzle::dividendWidth; j += 2) {
    DoorPrint(indent + lines[j], 11, 0, 0, 0, 0, 0, 1, 0, 0, 0);
    DoorPrint(indent + Underline(lines[j]), 11, 0, 0, 0, 0, 0, 1, 0, 0, 0);
    DoorPrint(indent + lines[j + 1], 11, 0, 0, 0, 0, 0, 1, 0, 0, 0);
  }
  for (const LegendLine& l : kLegend)
    DoorPrint(l.text, l.foreground, l.background, 0, 0, l.row, 50, 0, 0, 0, 0);
  DoorPrint("0123456789", 14, 0, 0, 0, 9, 13, 1, 0, 0, 0);
  DoorPrint("Solution: [          ]", 14, 0, 0, 0, 10, 2, 1, 0, 0, 0);
  DoorPrint(" [*] = Number NOT used ", 1, 2, 0, 0, 12, 2, 1, 0, 0, 0);
  DoorPrint(puzzle.playerKey, 15, 1, 0, 0, 10, 13, 0, 0, 0, 0);
}
