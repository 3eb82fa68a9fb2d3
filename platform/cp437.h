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
