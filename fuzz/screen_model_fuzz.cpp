// Any bytes written to the local console device leave the screen model sound:
// the cursor on the screen, and the same screen whether the bytes came in one
// write or cut into pieces anywhere (a sequence may be split between writes).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/screen_model.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

bool SameScreen(const ScreenModel& a, const ScreenModel& b) {
  for (int r = 1; r <= ScreenModel::kRows; ++r)
    for (int c = 1; c <= ScreenModel::kColumns; ++c)
      if (!(a.At(r, c) == b.At(r, c))) return false;
  return a.CursorRow() == b.CursorRow() && a.CursorColumn() == b.CursorColumn() &&
         a.Attribute() == b.Attribute() && a.Bells() == b.Bells();
}

void CheckCursor(const ScreenModel& s) {
  Check(s.CursorRow() >= 1 && s.CursorRow() <= ScreenModel::kRows);
  Check(s.CursorColumn() >= 1 && s.CursorColumn() <= ScreenModel::kColumns);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte sets the text window (which the device ignores; 1..23 for a
  // zero), the second the size of the pieces for the split writes.
  const int top = 1 + (data[0] & 3), bottom = 23 + ((data[0] >> 2) & 3);
  const size_t piece = static_cast<size_t>(data[1] & 31) + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  ScreenModel whole, split;
  whole.SetWindow(top, bottom);
  split.SetWindow(top, bottom);
  whole.Write(bytes);
  for (size_t i = 0; i < bytes.size(); i += piece) {
    split.Write(bytes.substr(i, piece));
    CheckCursor(split);
  }
  CheckCursor(whole);
  Check(SameScreen(whole, split));
  // The program's own output goes on from wherever the device left the cursor.
  whole.Print(bytes.substr(0, 100));
  whole.NewLine();
  CheckCursor(whole);
  return 0;
}
