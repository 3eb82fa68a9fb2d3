#include "tests/vterm_screen.h"

#ifdef DVQUEST_HAVE_VTERM

#include <vterm.h>

namespace {

int PaletteIndex(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return -1;
  return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -2;
}

}  // namespace

void PrintTo(const VtermCell& cell, std::ostream* out) {
  *out << "'" << static_cast<char>(cell.ch & 0xFF) << "' fg " << cell.foreground << " bg "
       << cell.background << (cell.bold ? " bold" : "") << (cell.blink ? " blink" : "");
}

VtermScreen::VtermScreen(int rows, int columns) : columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 0);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
  vterm_free(vt_);
}

void VtermScreen::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

VtermCell VtermScreen::At(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  VtermCell out;
  out.ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
  out.foreground = PaletteIndex(cell.fg, true);
  out.background = PaletteIndex(cell.bg, false);
  out.bold = cell.attrs.bold != 0;
  out.blink = cell.attrs.blink != 0;
  return out;
}

std::string VtermScreen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column)
    text += static_cast<char>(At(row, column).ch & 0xFF);
  return text;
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
