// Drawing the screen model onto a terminal: the bytes that bring a terminal from
// what was last drawn on it to what the model holds now.
//
// Colours as SGR from the PC attribute (bright foreground as 90..97, blink as 5),
// code page 437 as Unicode in UTF-8 (arrows for 24..27, box and block
// characters) or, on a terminal without UTF-8, as the raw byte with stand-ins for
// the glyphs such a terminal would take as controls. Only cells that changed are
// written, the cursor hidden while they are, and only rows written since the
// last drawing are looked at (ScreenModel::RowVersion: a model assigned over
// another one's place wants RedrawWhole()); bells rung since the last drawing
// are rung (three at most). A terminal smaller than 80 x 25 gets the part that
// fits and, with each whole drawing, a one-line notice on its last row.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/screen_model.h"

class ScreenPainter {
 public:
  explicit ScreenPainter(bool utf8) : utf8_(utf8) {}

  // The terminal's size in rows and columns; takes effect with the next drawing.
  void SetSize(int rows, int columns);
  // The next drawing clears the terminal and draws everything: it shows who
  // knows what (a new terminal, a resize, output lost on the way).
  void RedrawWhole() { wholeRedraw_ = true; }
  // Bells rung before now are not rung (a terminal that was not there to hear them).
  void ForgetBells(const ScreenModel& screen) { drawnBells_ = screen.Bells(); }

  bool WholeRedrawPending() const { return wholeRedraw_; }
  bool DrawnAny() const { return drawnAny_; }
  // True when Paint() has something to write.
  bool Changed(const ScreenModel& screen) const;
  // The bytes to send, counted as drawn from now on; "" when nothing changed.
  std::string Paint(const ScreenModel& screen);
  // Plain colours, the cursor shown, and placed on a fresh line below what was
  // drawn: the bytes that hand the terminal back.
  std::string LeavingBytes() const;

 private:
  void AppendGlyph(std::string& out, uint8_t ch) const;

  bool utf8_;
  int rows_ = ScreenModel::kRows, columns_ = ScreenModel::kColumns;
  std::array<std::array<Cell, ScreenModel::kColumns>, ScreenModel::kRows> drawn_{};
  // Per row, the model's RowVersion() when the whole row was last compared, so
  // that a drawing looks only at rows written since; valid for drawnModel_ only.
  std::array<uint32_t, ScreenModel::kRows> drawnRows_{};
  std::array<bool, ScreenModel::kRows> rowsKnown_{};
  const ScreenModel* drawnModel_ = nullptr;
  bool wholeRedraw_ = true;
  bool drawnAny_ = false;
  uint64_t drawnVersion_ = 0;
  uint32_t drawnBells_ = 0;
  int cursorRow_ = 0, cursorColumn_ = 0;
  bool cursorShown_ = false;
  bool noticeSaid_ = false;
};
