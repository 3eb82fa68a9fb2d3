// The caller's terminal in a character set other than the PC's (door.lineCharset):
// the door's code page 437 converted on its way to the line, and the caller's
// UTF-8 keys read back as PC characters.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/line_backend.h"
#include "records/door_state.h"

// What goes out for `bytes` of code page 437. Below 128 every byte goes as it is
// (the terminal's controls and ANSI sequences among them); above, UTF-8 sends
// each as its Unicode character, ASCII as its nearest plain character, code page
// 437 as it is. Pure, so that it applies to whatever the line layer sends at once.
std::string ToLineCharset(std::string_view bytes, LineCharset charset);

// The caller's UTF-8 bytes as keys: a character is one key, its PC character, "?"
// where the PC has none or the bytes are no UTF-8. A PC character that would be
// a control (the PC's symbols below 32) is "?" too: a key of that kind comes only
// from the control key itself. Plain ASCII passes as it is.
class Utf8Keys {
 public:
  // The keys `byte` completes, appended.
  void Feed(uint8_t byte, std::deque<uint8_t>& keys);
  // True while a character is half read.
  bool Pending() const { return decoder_.Pending(); }
  void Reset() { decoder_.Reset(); }

 private:
  Utf8Decoder decoder_;
};

// `line` spoken to in `charset`: sends converted, and for UTF-8 keys decoded.
// Code page 437 gives `line` itself.
std::unique_ptr<LineBackend> InCharset(std::unique_ptr<LineBackend> line, LineCharset charset);
