/*
 * Feeds terminal bytes to libvterm and answers questions about single cells, colours and the
 * cursor. Lookups take 1-based positions and convert them to libvterm's 0-based ones, and they
 * reflect what has been fed so far.
 */
#include "tests/vterm_screen.h"

#ifdef DVQUEST_HAVE_VTERM

#include <vterm.h>

namespace {

// ANSI colour numbers in PC palette order.
constexpr int kPcFromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

VTermScreenCell CellAt(VTermScreen* screen, int row, int column) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

// Maps ANSI order to PC order and keeps the bright half: index 1 gives 4, index 9 gives 4 + 8 =
// 12. Default and RGB colours give -1.
int PcColour(const VTermColor& colour, bool defaultColour) {
  if (defaultColour || !VTERM_COLOR_IS_INDEXED(&colour)) return -1;
  int index = colour.indexed.idx;
  return index < 8 ? kPcFromAnsi[index] : kPcFromAnsi[index - 8] + 8;
}

}  // namespace

VtermScreen::VtermScreen() : vt_(vterm_new(kRows, kColumns)) {
  // With UTF-8 off, high bytes are not decoded as multibyte sequences.
  vterm_set_utf8(vt_, 0);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
  // Also frees the screen, which belongs to the terminal, so screen_ needs no release of its own.
  vterm_free(vt_);
}

void VtermScreen::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

char VtermScreen::At(int row, int column) const {
  VTermScreenCell cell = CellAt(screen_, row, column);
  // A cell never written holds 0 and reads as a space, which keeps columns aligned in Text.
  return cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
}

std::string VtermScreen::Text(int row, int from, int to) const {
  std::string text;
  for (int column = from; column <= to; ++column) text += At(row, column);
  return text;
}

int VtermScreen::Foreground(int row, int column) const {
  VTermScreenCell cell = CellAt(screen_, row, column);
  int colour = PcColour(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
  // Bold lifts 4 to 12, but leaves an already bright colour or the default -1 alone.
  return colour >= 0 && colour < 8 && cell.attrs.bold ? colour + 8 : colour;
}

int VtermScreen::Background(int row, int column) const {
  VTermScreenCell cell = CellAt(screen_, row, column);
  return PcColour(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
}

bool VtermScreen::Blink(int row, int column) const {
  return CellAt(screen_, row, column).attrs.blink != 0;
}

int VtermScreen::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int VtermScreen::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

#endif
