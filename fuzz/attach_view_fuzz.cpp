// Any bytes a door's attach socket sends leave the sysop's view sound: the
// cursor on the screen, a title with no control character in it, and the same
// cells whether the bytes came at once or cut into pieces anywhere.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/attach_view.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

bool SameView(const AttachView& a, const AttachView& b) {
  for (int r = 1; r <= ScreenModel::kRows; ++r)
    for (int c = 1; c <= ScreenModel::kColumns; ++c)
      if (!(a.screen().At(r, c) == b.screen().At(r, c))) return false;
  return a.screen().CursorRow() == b.screen().CursorRow() &&
         a.screen().CursorColumn() == b.screen().CursorColumn() &&
         a.screen().Bells() == b.screen().Bells() && a.title() == b.title();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = static_cast<size_t>(data[0] & 31) + 1;  // the first byte: the cut
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  AttachView whole, split;
  whole.Feed(bytes);
  for (size_t i = 0; i < bytes.size(); i += piece) split.Feed(bytes.substr(i, piece));
  Check(SameView(whole, split));
  const ScreenModel& s = whole.screen();
  Check(s.CursorRow() >= 1 && s.CursorRow() <= ScreenModel::kRows);
  Check(s.CursorColumn() >= 1 && s.CursorColumn() <= ScreenModel::kColumns);
  for (char c : whole.title()) {
    auto u = static_cast<unsigned char>(c);
    Check(u >= 0x20 && u != 0x7f);
  }
  return 0;
}
