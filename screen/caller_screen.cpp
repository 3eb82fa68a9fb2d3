/*
 * Keeps one in-memory screen for the whole program and hands it out by reference; a reset assigns
 * a fresh model into that same object, so references taken earlier stay good.
 */
#include "screen/caller_screen.h"

namespace {

ScreenModel MakeCallerScreen() {
  ScreenModel screen;
  screen.SetWindow(1, 23);
  return screen;
}

ScreenModel callerScreen = MakeCallerScreen();

}  // namespace

ScreenModel& CallerScreen() {
  return callerScreen;
}

void ResetCallerScreen() {
  callerScreen = MakeCallerScreen();
}

void SaveCallerScreen(std::vector<uint16_t>& buffer) {
  buffer.resize(ScreenModel::kRows * ScreenModel::kColumns);
  size_t n = 0;
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    for (int column = 1; column <= ScreenModel::kColumns; ++column) {
      const Cell& cell = callerScreen.At(row, column);
      // The attribute goes in the high byte: 'A' with attribute 0x1E becomes 0x1E41.
      buffer[n++] = static_cast<uint16_t>(cell.ch | (cell.attr << 8));
    }
  }
}
