// The sysop's side of the attach socket: what a door sends turned back into the
// cells of its local screen, so that `dvquest --attach` draws the sysop's
// terminal from cells and never passes on the bytes it received.
//
// Understood is what the door's painter writes (screen_painter.h): cursor
// placing, SGR colours (30..37, 90..97, 40..47, bold, blink), clearing the
// screen or the rest of a line, the cursor shown or hidden, CR, LF, BS, bells,
// code page 437 glyphs in UTF-8, and the window title the door sends first
// (attach_console.h). Everything else, malformed UTF-8 and other controls and
// sequences included, is dropped; a glyph with no code page 437 form is a '?'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen_model.h"

class AttachView {
 public:
  void Feed(std::string_view bytes);

  const ScreenModel& screen() const { return screen_; }
  // The door's title, printable characters only; "" until one arrived.
  const std::string& title() const { return title_; }

 private:
  void Byte(uint8_t c);
  void Glyph(uint8_t ch);
  void Sequence(char final);
  void Place(int row, int column);

  ScreenModel screen_;
  int row_ = 1, column_ = 1;
  bool pendingWrap_ = false;
  uint8_t attr_ = 0x07;
  enum class State { Text, Escape, Csi, Osc, OscEscape } state_ = State::Text;
  std::string params_;
  bool private_ = false;
  std::string osc_;
  bool titleString_ = false;
  std::string title_;
  char32_t code_ = 0;  // a UTF-8 character being read
  int more_ = 0;       // its continuation bytes still to come
};
