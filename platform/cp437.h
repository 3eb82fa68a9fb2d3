// Code page 437, the PC's character set, as shown on a Unicode terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The glyph the PC shows for `ch`: 0 as a blank, 1..31 and 127 as the PC's
// symbols (24..27 the arrows), 128..255 the accented letters, box and block
// characters and the Greek and mathematical signs.
char32_t Cp437ToUnicode(uint8_t ch);

// The code page 437 character for a Unicode code point, or -1 when it has none.
// Code points below 128 are themselves, control characters included.
int UnicodeToCp437(char32_t code);

// Appends the UTF-8 form of `code`; a surrogate or a value past U+10FFFF is
// written as U+FFFD.
void AppendUtf8(std::string& out, char32_t code);

// Control characters (0..31 and 127) become blanks: a name from outside the
// door can then carry no terminal command to another caller's screen.
void BlankControlCharacters(std::string& text);

// Every character of `text` as its glyph in UTF-8.
std::string Cp437ToUtf8(std::string_view text);

// Reads UTF-8 a byte at a time, strictly: overlong forms, surrogates, values past
// U+10FFFF and bytes that start or continue nothing are refused.
class Utf8Decoder {
 public:
  struct Step {
    // The code point completed by the byte; kMore while a character is being
    // read, kBad when the byte cannot stand where it stands.
    int32_t code;
    // kBad only: the byte cut short the character before it and starts afresh
    // (feed it again after taking the refusal).
    bool again;
  };
  static constexpr int32_t kMore = -1, kBad = -2;

  Step Feed(uint8_t byte);
  // True while a character is half read.
  bool Pending() const { return need_ > 0; }
  void Reset() {
    need_ = 0;
    low_ = 0x80;
    high_ = 0xBF;
  }

 private:
  int need_ = 0;
  char32_t code_ = 0;
  uint8_t low_ = 0x80, high_ = 0xBF;  // the range the next continuation byte must be in
};

// UTF-8 text as code page 437: each character as its PC character, "?" where
// the PC has none or the bytes are no UTF-8.
std::string Utf8ToCp437(std::string_view text);

// The nearest plain ASCII character for a PC character: itself below 128; an
// accented letter its letter, a line or corner of a box "-", "|" or "+", a block
// "#", a sign its nearest look-alike.
char Cp437ToAscii(uint8_t ch);
