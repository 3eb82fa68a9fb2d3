/*
 * Checks the code page 437 conversions both ways: PC characters to glyphs and back, code points to
 * UTF-8, and UTF-8 text to PC characters. Tables pin exact results, and one loop covers all 256
 * codes. The tests share no state.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437, GlyphsAsUtf8) {
  struct Case {
    uint8_t ch;
    const char* utf8;
  };
  const Case cases[] = {
      {0, " "},         {1, "\u263A"},    {7, "\u2022"},    {13, "\u266A"},   {24, "\u2191"},
      {25, "\u2193"},   {26, "\u2192"},   {27, "\u2190"},   {30, "\u25B2"},   {31, "\u25BC"},
      {'A', "A"},       {127, "\u2302"},  {0x80, "\u00C7"}, {0x82, "\u00E9"}, {0x9B, "\u00A2"},
      {0x9E, "\u20A7"}, {0xB0, "\u2591"}, {0xB3, "\u2502"}, {0xBA, "\u2551"}, {0xBB, "\u2557"},
      {0xC4, "\u2500"}, {0xC5, "\u253C"}, {0xC9, "\u2554"}, {0xCD, "\u2550"}, {0xDA, "\u250C"},
      {0xDB, "\u2588"}, {0xDF, "\u2580"}, {0xE1, "\u00DF"}, {0xE3, "\u03C0"}, {0xF8, "\u00B0"},
      {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    // The length is given as 1 so that code 0 arrives as one character, not as an empty string.
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(c.ch))), c.utf8) << int(c.ch);
  }
  EXPECT_EQ(Cp437ToUtf8("\x18 Time+"), "\u2191 Time+");
}

// Every glyph must be printable on a terminal and must lead back to its code.
TEST(Cp437, EveryGlyphIsPrintableAndRoundTrips) {
  for (int i = 0; i < 256; ++i) {
    char32_t u = Cp437ToUnicode(static_cast<uint8_t>(i));
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << i;
    // Code 0 shows as a blank, so it comes back as 32.
    EXPECT_EQ(UnicodeToCp437(u), i == 0 ? ' ' : i) << i;
  }
  // Code 13 is reached twice: from U+266A, its glyph, and from the control character itself.
  EXPECT_EQ(UnicodeToCp437(U'\r'), '\r');
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // the euro sign is not in the code page
  EXPECT_EQ(UnicodeToCp437(U'\u00E9'), 0x82);
}

TEST(Cp437, Utf8Encoding) {
  struct Case {
    char32_t code;
    // A std::string, since a plain literal would lose the NUL byte of the first case.
    std::string bytes;
  };
  // The first and last code points at the edges of each encoded length, then two that become
  // U+FFFD.
  const Case cases[] = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendUtf8(out, c.code);
    EXPECT_EQ(out, c.bytes) << std::hex << uint32_t(c.code);
  }
}

}  // namespace

namespace {

TEST(Cp437, Utf8TextAsPcCharacters) {
  EXPECT_EQ(Utf8ToCp437("J\u00FCrgen M\u00FCller"), "J\x81rgen M\x81ller");
  EXPECT_EQ(Utf8ToCp437("\u2554\u2550\u2557 \u03C0"), "\xC9\xCD\xBB \xE3");
  EXPECT_EQ(Utf8ToCp437("\u0141ukasz \u20AC"), "?ukasz ?");  // no PC letter for either
  EXPECT_EQ(Utf8ToCp437("a\xC3"), "a?");                     // cut short at the end
  // Each refused byte gives its own "?". The literal is split because "\xAFb" would read b as a
  // hex digit.
  EXPECT_EQ(Utf8ToCp437("\xC0\xAF"
                        "b"),
            "??b");  // an overlong slash
}

}  // namespace
