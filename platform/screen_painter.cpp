/*
 * Turns the screen model into escape sequences, keeping a copy of each cell it has sent so that
 * later drawings carry only differences. Paint() skips rows whose version has not moved, compares
 * the cells of the others with drawn_, and tracks the terminal's cursor and colours while it
 * writes. It records everything as drawn as it builds the string, so if the bytes do not arrive,
 * RedrawWhole() must come before the next Paint(). SetSize() does not make Changed() true by
 * itself.
 */
#include "platform/screen_painter.h"

#include <algorithm>

#include "platform/cp437.h"

namespace {

// PC colour order (blue first) to ANSI (red first); the map is its own inverse.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Stand-ins for the glyphs a terminal without UTF-8 would take as controls.
constexpr char kAsciiControls[] = " oo****.*oo*****><|!PS_|^v><L-^v";
// 32 glyphs and the closing NUL: AppendGlyph() indexes the table with any byte below 32.
static_assert(sizeof(kAsciiControls) == 33);

void AppendMove(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

// Starts from a reset, so blink or brightness of the cell before does not linger. Attribute 0x1E
// gives "\x1b[0;93;44m": foreground 6 maps to 3, plus 90 for the bright bit, and background 1 maps
// to 4, plus 40.
void AppendSgr(std::string& out, uint8_t attr) {
  out += "\x1b[0;";
  if (attr & 0x80) out += "5;";
  out += std::to_string(((attr & 0x08) ? 90 : 30) + kPcToAnsi[attr & 7]);
  out += ';';
  out += std::to_string(40 + kPcToAnsi[(attr >> 4) & 7]);
  out += 'm';
}

}  // namespace

void ScreenPainter::SetSize(int rows, int columns) {
  rows_ = rows > 0 ? rows : ScreenModel::kRows;
  columns_ = columns > 0 ? columns : ScreenModel::kColumns;
}

bool ScreenPainter::Changed(const ScreenModel& screen) const {
  return wholeRedraw_ || &screen != drawnModel_ || screen.Version() != drawnVersion_ ||
         screen.Bells() != drawnBells_;
}

std::string ScreenPainter::LeavingBytes() const {
  std::string out = "\x1b[0m\x1b[?25h";
  if (drawnAny_) {
    // The last row drawn, 25 or the terminal's own last row if it has fewer; the line feed after
    // it scrolls when that row is the bottom one.
    AppendMove(out, std::min(ScreenModel::kRows, rows_), 1);
    out += "\r\n";
  }
  return out;
}

void ScreenPainter::AppendGlyph(std::string& out, uint8_t ch) const {
  if (utf8_) {
    AppendUtf8(out, Cp437ToUnicode(ch));
  } else if (ch < 32) {
    out += kAsciiControls[ch];
  } else if (ch == 127) {
    out += '^';
  } else if (ch == 0x9B) {
    out += 'c';  // an 8-bit terminal takes this byte for CSI
  } else {
    out += static_cast<char>(ch);
  }
}

std::string ScreenPainter::Paint(const ScreenModel& screen) {
  if (!Changed(screen)) return {};
  const int rows = std::min(ScreenModel::kRows, rows_);
  const int columns = std::min(ScreenModel::kColumns, columns_);
  const bool small = rows < ScreenModel::kRows || columns < ScreenModel::kColumns;
  std::string out;
  bool cellsDrawn = false;
  int pen = -1;                 // the terminal's colours, -1 when not known
  int atRow = 0, atColumn = 0;  // the terminal's cursor, 0 when not known
  if (wholeRedraw_) {
    out += "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
    cellsDrawn = true;
    atRow = atColumn = 1;
  }
  // Row versions of another model say nothing here, but drawn_ still holds what the terminal
  // shows, so cells are compared and equal ones are not sent again.
  if (drawnModel_ != &screen) rowsKnown_.fill(false);
  drawnModel_ = &screen;
  for (int r = 1; r <= rows; ++r) {
    const auto index = static_cast<size_t>(r - 1);
    const uint32_t version = screen.RowVersion(r);
    if (!wholeRedraw_ && rowsKnown_[index] && drawnRows_[index] == version) continue;
    // A row cut short by a narrow terminal is compared again once it fits.
    rowsKnown_[index] = columns == ScreenModel::kColumns;
    drawnRows_[index] = version;
    for (int c = 1; c <= columns; ++c) {
      const Cell& cell = screen.At(r, c);
      Cell& drawn = drawn_[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
      if (!wholeRedraw_ && drawn == cell) continue;
      if (!cellsDrawn) {
        out += "\x1b[?25l";
        cellsDrawn = true;
      }
      // A run of neighbouring cells costs one move. After column 80 atColumn is 81, which matches
      // no cell, so the next row starts with a move and never relies on the terminal's wrapping.
      if (atRow != r || atColumn != c) AppendMove(out, r, c);
      if (pen != cell.attr) {
        AppendSgr(out, cell.attr);
        pen = cell.attr;
      }
      AppendGlyph(out, cell.ch);
      drawn = cell;
      atRow = r;
      atColumn = c + 1;
    }
  }
  if (!small) {
    noticeSaid_ = false;  // a later shrink is told again
  } else if (wholeRedraw_ && !noticeSaid_) {
    std::string notice = " This terminal is " + std::to_string(columns_) + " x " +
                         std::to_string(rows_) + "; the local screen needs 80 x 25. ";
    // Cut to the width, so that the notice cannot wrap off the last row.
    notice.resize(std::min(notice.size(), static_cast<size_t>(columns)));
    AppendMove(out, rows, 1);
    out += "\x1b[0;30;47m";
    out += notice;
    pen = -1;
    noticeSaid_ = true;
  }
  // Unsigned, so a count that wrapped still works: 0xFFFFFFFF drawn and 1 now gives 2.
  uint32_t bells = screen.Bells() - drawnBells_;
  for (uint32_t i = 0; i < std::min<uint32_t>(bells, 3); ++i) out += '\a';
  drawnBells_ = screen.Bells();

  const int row = screen.CursorRow(), column = screen.CursorColumn();
  const bool show = screen.CursorVisible() && row <= rows && column <= columns;
  if (show) {
    // Writing cells leaves the cursor behind the last one, so it is placed again even if the
    // model's cursor has not moved.
    if (cellsDrawn || !cursorShown_ || row != cursorRow_ || column != cursorColumn_) {
      AppendMove(out, row, column);
    }
    if (cellsDrawn || !cursorShown_) out += "\x1b[?25h";
  } else if (!cellsDrawn && cursorShown_) {
    out += "\x1b[?25l";
  }
  cursorShown_ = show;
  cursorRow_ = row;
  cursorColumn_ = column;

  drawnVersion_ = screen.Version();
  drawnAny_ = true;
  wholeRedraw_ = false;
  return out;
}
