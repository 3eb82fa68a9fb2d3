/*
 * Builds small PSF1 and PSF2 fonts as byte strings and checks which glyph ParsePcFont gives a
 * character code. A test font is a header, then Glyphs(), then an optional Unicode table; since
 * glyph n is filled with the byte n, one comparison shows which glyph was picked. The last test
 * reads real console fonts and is skipped where none is installed.
 */
#include "platform/pc_font.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using Glyph = std::array<uint8_t, 8>;

Glyph GlyphOf(const Font8x8& font, int code) {
  Glyph g;
  std::memcpy(g.data(), font.rows[code], 8);
  return g;
}

// Glyph n of the test fonts: every row holds n.
Glyph Filled(int n) {
  Glyph g;
  g.fill(static_cast<uint8_t>(n));
  return g;
}

// Glyph n is `height` bytes of value n, one byte a row for a width of 8. Height 16 makes the fonts
// that must be refused.
std::string Glyphs(int count, int height = 8) {
  std::string bytes;
  for (int n = 0; n < count; ++n)
    bytes += std::string(static_cast<size_t>(height), static_cast<char>(n));
  return bytes;
}

// Low byte first, whatever the host's byte order: 0x2191 gives 91 21.
std::string Le16(uint16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string Le32(uint32_t v) {
  return Le16(static_cast<uint16_t>(v)) + Le16(static_cast<uint16_t>(v >> 16));
}

// Eight 32-bit fields, hence the header size of 32. Height is passed twice because a glyph 8 dots
// wide takes as many bytes as it has rows.
std::string Psf2Header(uint32_t glyphs, uint32_t flags, uint32_t height = 8) {
  return Le32(0x864ab572) + Le32(0) + Le32(32) + Le32(flags) + Le32(glyphs) + Le32(height) +
         Le32(height) + Le32(8);
}

TEST(PcFontTest, Psf1TableMapsCodePage437Characters) {
  // Glyph 200 is "A" (and, after a combining sequence, nothing more); glyph 201 the
  // up arrow; glyph 66 says it is U+00C4, so "B" has no glyph.
  std::string table;
  for (int n = 0; n < 256; ++n) {
    // 0xFFFE starts a combining sequence, so this Z belongs to the sequence and must not map the
    // plain letter.
    if (n == 200) table += Le16('A') + Le16(0xFFFE) + Le16('Z') + Le16(0x0308);
    if (n == 201) table += Le16(0x2191);
    if (n == 66) table += Le16(0x00C4);
    if (n == 69) table += Le16('E');
    // 0xFFFF closes the entry of each glyph, also of those that list no character.
    table += Le16(0xFFFF);
  }
  auto font = ParsePcFont(std::string("\x36\x04\x02\x08", 4) + Glyphs(256) + table);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(GlyphOf(*font, 'A'), Filled(200));
  EXPECT_EQ(GlyphOf(*font, 24), Filled(201));
  EXPECT_EQ(GlyphOf(*font, 'E'), Filled(69));
  // By position B would be glyph 66; blank shows that the table alone decides.
  EXPECT_EQ(GlyphOf(*font, 'B'), Filled(0));
  EXPECT_EQ(GlyphOf(*font, 'Z'), Filled(0));  // only inside a sequence
}

TEST(PcFontTest, Psf2WithAndWithoutATable) {
  auto plain = ParsePcFont(Psf2Header(256, 0) + Glyphs(256));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(GlyphOf(*plain, 'E'), Filled('E'));  // by position
  EXPECT_EQ(GlyphOf(*plain, 0), Filled(0));
  EXPECT_EQ(GlyphOf(*plain, 200), Filled(0));  // 128..255 stay blank

  std::string table;
  for (int n = 0; n < 4; ++n) {
    if (n == 1) table += "\xE2\x86\x91";  // U+2191, the up arrow, in UTF-8
    // The literal is split because "\x82E" would be read as one longer hex escape.
    if (n == 2)
      table +=
          "\xE2\x8C\x82"
          "E";  // U+2302 (code 127) and E
    table += '\xFF';
  }
  auto mapped = ParsePcFont(Psf2Header(4, 1) + Glyphs(4) + table);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(GlyphOf(*mapped, 24), Filled(1));
  EXPECT_EQ(GlyphOf(*mapped, 127), Filled(2));
  EXPECT_EQ(GlyphOf(*mapped, 'E'), Filled(2));
  EXPECT_EQ(GlyphOf(*mapped, 'A'), Filled(0));
}

TEST(PcFontTest, RejectsWhatIsNoWhole8x8Font) {
  // The length 4 is needed: the mode byte is zero and would end a plain C string.
  std::string psf1 = std::string("\x36\x04\x00\x08", 4) + Glyphs(256);
  EXPECT_NE(ParsePcFont(psf1), nullptr);
  EXPECT_EQ(ParsePcFont(psf1.substr(0, psf1.size() - 1)), nullptr);  // cut short
  EXPECT_EQ(ParsePcFont(std::string("\x36\x04\x00\x10", 4) + Glyphs(256, 16)), nullptr);  // 8x16
  EXPECT_EQ(ParsePcFont(Psf2Header(256, 0, 16) + Glyphs(256, 16)), nullptr);
  // Worked out in 32 bits, 32 + 0xFFFFFFFF * 8 wraps to 24, which would seem to fit these 64
  // bytes.
  EXPECT_EQ(ParsePcFont(Psf2Header(0xFFFFFFFF, 0) + Glyphs(4)), nullptr);
  EXPECT_EQ(ParsePcFont("not a font"), nullptr);
  EXPECT_EQ(ParsePcFont(""), nullptr);
  EXPECT_EQ(ReadPcFont("/nonexistent/font.psf.gz"), nullptr);
}

TEST(PcFontTest, ReadsTheInstalledConsoleFonts) {
  bool any = false;
  for (const char* path :
       {"/usr/share/consolefonts/Lat15-VGA8.psf.gz", "/usr/share/consolefonts/Uni1-VGA8.psf.gz"}) {
    auto font = ReadPcFont(path);
    if (font == nullptr) continue;
    any = true;
    // The parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(GlyphOf(*font, 'E'), (Glyph{0xFE, 0x62, 0x68, 0x78, 0x68, 0x62, 0xFE, 0x00})) << path;
    EXPECT_EQ(GlyphOf(*font, 24), (Glyph{0x18, 0x3C, 0x7E, 0x18, 0x18, 0x18, 0x18, 0x00})) << path;
    EXPECT_EQ(GlyphOf(*font, ' '), Filled(0)) << path;
  }
  if (!any) GTEST_SKIP() << "no VGA8 console font installed";
  EXPECT_NE(LoadPcFont(), nullptr);
}

}  // namespace
