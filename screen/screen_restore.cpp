/*
 * Redraws a saved image through DoorPrint, gathering neighbouring cells of equal colours into
 * runs. A cell that changes colour first flushes the pending run and is then printed alone; the
 * next run starts after it. Each row ends with a flush, so no run crosses rows.
 */
#include "screen/screen_restore.h"

#include <string>

#include "screen/screen_control.h"
#include "screen/text_output.h"

namespace {

struct Colours {
  int16_t foreground = 0;
  int16_t background = 0;
  int16_t blink = 0;
  bool operator==(const Colours&) const = default;
};

// Attribute 0x9E, for example, splits into foreground 14, background 1 and blink 1.
Colours ColoursOf(uint16_t word) {
  auto attr = static_cast<uint8_t>(word >> 8);
  return {static_cast<int16_t>(attr & 0x0F), static_cast<int16_t>((attr >> 4) & 0x07),
          static_cast<int16_t>((attr >> 7) & 1)};
}

void PrintRun(const std::string& run, const Colours& c, int16_t newLine) {
  DoorPrint(run, {.foreground = c.foreground,
                  .background = c.background,
                  .blink = c.blink,
                  .newLine = newLine});
}

}  // namespace

void RestoreScreen(const std::vector<uint16_t>& buffer) {
  DoorClearScreen(0);
  if (buffer.empty()) return;
  std::string run;
  Colours previous = ColoursOf(buffer[0]);
  // A blinking first cell therefore counts as a change and is printed alone.
  previous.blink = 0;
  Colours current = previous;
  size_t n = 0;
  for (int row = 1; row <= 23; ++row) {
    for (int column = 1; column <= 80; ++column, ++n) {
      // Cells beyond a short buffer become blanks with attribute 0x07.
      uint16_t word = n < buffer.size() ? buffer[n] : static_cast<uint16_t>(0x0720);
      auto ch = static_cast<char>(word & 0xFF);
      current = ColoursOf(word);
      if (current == previous) {
        run += ch;
      } else {
        PrintRun(run, previous, 0);
        PrintRun(std::string(1, ch), current, 0);
        run.clear();
      }
      previous = current;
    }
    PrintRun(run, current, 0);
    run.clear();
    if (row < 23) DoorNewLines(1);
  }
}
