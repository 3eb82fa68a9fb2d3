// The sysop's local screen as the PC had it: 80 x 25 cells of a code page 437
// character and a PC text attribute (bits 0..3 foreground, 4..6 background,
// 7 blink), a cursor, and the text window inside which the program's own line
// ends scroll.
//
// Two ways of writing reach it, as on the PC:
//  - Write(): the console device with its ANSI driver. It interprets cursor
//    position (ESC[r;cH / ESC[r;cf), cursor moves (A B C D), save/restore (s u),
//    SGR 0/1/5/7/8/30-37/40-47, ESC[2J, ESC[K / ESC[0K, CR, LF, BS, BEL, and knows
//    nothing of the text window: it scrolls the whole screen only when output runs
//    past row 25. A character written in column 80 leaves the cursor there with a
//    wrap pending, as the callers' terminals do: the next character goes to column 1
//    of the next row, while a line end or cursor move cancels the wrap. Unknown or malformed
//    sequences are dropped; a control character or ESC that breaks off a sequence is still carried
//    out.
//  - Print() / NewLine() / PutCell(): the program's own output. Print() writes
//    characters as glyphs in the current colour and NewLine() ends a line inside
//    the text window, scrolling only the window; PutCell() writes one cell
//    directly (video memory) and moves nothing.
// Cursor placing through MoveCursor() is clamped to the text window.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class ScreenModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  ScreenModel();

  void Write(std::string_view bytes);
  void Print(std::string_view text);
  void NewLine();
  void PutCell(int row, int column, uint8_t ch, uint8_t attr);

  // Rows top..bottom (1..25); out-of-range values are clamped, top <= bottom.
  void SetWindow(int top, int bottom);
  int WindowTop() const { return windowTop_; }
  int WindowBottom() const { return windowBottom_; }

  void MoveCursor(int row, int column);
  void ShowCursor(bool visible);
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  bool CursorVisible() const { return cursorVisible_; }

  // The colour for Print() and for clearing, as a PC attribute.
  uint8_t Attribute() const { return attr_; }
  void SetAttribute(uint8_t attr) { attr_ = attr; }
  // QB-style colour: foreground 0..31 (16..31 blink), background 0..7.
  void SetColour(int foreground, int background);

  // Blanks the whole screen in the current attribute and homes the cursor.
  void Clear();

  const Cell& At(int row, int column) const;
  // The characters of one row as they stand (80 of them), for tests and tools.
  std::string RowText(int row) const;

  // Counts BEL characters and beeps; the real console rings the sysop's terminal.
  void Beep() { ++bells_; }
  uint32_t Bells() const { return bells_; }

  // Bumped on every change, so a renderer can tell whether to look.
  uint64_t Version() const { return version_; }
  // Changes whenever a cell of `row` may have changed (1..kRows).
  uint32_t RowVersion(int row) const { return rowVersions_[static_cast<size_t>(row - 1)]; }

 private:
  void WriteByte(uint8_t c);
  void PutGlyph(uint8_t ch, bool deviceScroll);
  void LineFeedDevice();
  void ScrollUp(int top, int bottom);
  void ClearRange(int row, int fromColumn, int toColumn);
  size_t WholeSequence(std::string_view bytes);
  void HandleSequence(char final);
  void EndField();
  void Changed() { ++version_; }

  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  int row_ = 1, column_ = 1;
  int savedRow_ = 1, savedColumn_ = 1;
  int windowTop_ = 1, windowBottom_ = kRows;
  bool cursorVisible_ = true;
  bool pendingWrap_ = false;  // a character stands in column 80; the next one wraps
  uint8_t attr_ = 0x07;
  uint32_t bells_ = 0;
  uint64_t version_ = 0;
  std::array<uint32_t, kRows> rowVersions_{};
  void RowsChanged(int top, int bottom) {
    for (int r = top; r <= bottom; ++r) ++rowVersions_[static_cast<size_t>(r - 1)];
  }

  // ANSI parser state, kept across Write() calls so a sequence may be split.
  enum class ParseState { Text, Escape, Csi } state_ = ParseState::Text;
  // At most 64 characters of parameters are kept, so 65 fields at most.
  static constexpr size_t kMaxParamChars = 64;
  int params_[kMaxParamChars + 1] = {};
  size_t paramCount_ = 0;
  size_t paramChars_ = 0;
  int field_ = -1;  // the field being read, -1 while it is empty
  bool foreign_ = false;
};
