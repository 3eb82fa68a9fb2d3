/*
 * Builds 8x8 pictures for the characters 0..127 from a PSF console font. LoadPcFont tries the
 * known paths in order, ReadPcFont unpacks a file through zlib, and ParsePcFont checks the header,
 * finds each character's glyph and copies its eight rows. When the font has a Unicode table,
 * glyphs are found by character; otherwise the character code is the glyph number. A file that
 * cannot be read or does not fit gives null, and the next path is tried.
 */
#include "platform/pc_font.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <map>

namespace {

constexpr size_t kMaxFontBytes = 1 << 20;  // console fonts are a few KiB
constexpr uint32_t kMaxGlyphs = 65536;

const char* const kFontFiles[] = {
    "/usr/share/consolefonts/Lat15-VGA8.psf.gz",
    "/usr/share/consolefonts/Uni1-VGA8.psf.gz",
};

// Code page 437's pictures for the control codes 0..31 (0 is blank) and for 127;
// 32..126 are ASCII.
constexpr char32_t kCp437Low[32] = {
    0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Takes 0..127 only; the low table has no entry for a negative code.
char32_t Cp437(int code) {
  if (code < 32) return kCp437Low[code];
  if (code == 127) return 0x2302;
  return static_cast<char32_t>(code);
}

uint32_t Le32(std::string_view s, size_t at) {
  uint32_t v = 0;
  // Goes from the highest byte down, so 72 B5 4A 86 becomes 0x864ab572. The caller must have
  // checked that four bytes follow `at`.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

struct PsfLayout {
  size_t glyphsAt = 0;
  uint32_t glyphs = 0;
  uint32_t bytesPerGlyph = 0;
  bool hasTable = false;
  bool utf8Table = false;  // PSF2; PSF1 tables are 16-bit
};

// Accepts only glyphs eight rows high and eight wide. On false `layout` may be partly filled.
// Whether the glyphs lie within the file is left to ParsePcFont.
bool ReadLayout(std::string_view psf, PsfLayout& layout) {
  if (psf.size() >= 4 && static_cast<unsigned char>(psf[0]) == 0x36 &&
      static_cast<unsigned char>(psf[1]) == 0x04) {
    auto mode = static_cast<unsigned char>(psf[2]);
    layout.glyphsAt = 4;
    layout.glyphs = (mode & 0x01) ? 512 : 256;
    layout.bytesPerGlyph = static_cast<unsigned char>(psf[3]);
    layout.hasTable = (mode & 0x06) != 0;
    return layout.bytesPerGlyph == 8;
  }
  if (psf.size() >= 32 && Le32(psf, 0) == 0x864ab572) {
    uint32_t headerSize = Le32(psf, 8);
    layout.hasTable = (Le32(psf, 12) & 1) != 0;
    layout.utf8Table = true;
    layout.glyphs = Le32(psf, 16);
    layout.bytesPerGlyph = Le32(psf, 20);
    layout.glyphsAt = headerSize;
    return headerSize >= 32 && layout.glyphs <= kMaxGlyphs && layout.bytesPerGlyph == 8 &&
           Le32(psf, 24) == 8 && Le32(psf, 28) == 8;
  }
  return false;
}

// The first glyph that each Unicode character names in the font's table.
std::map<char32_t, uint32_t> ReadTable(std::string_view table, const PsfLayout& layout) {
  std::map<char32_t, uint32_t> glyphOf;
  uint32_t glyph = 0;
  bool inSequence = false;  // a combining sequence runs to the glyph's end
  size_t i = 0;
  // Stopping at `layout.glyphs` keeps every glyph number in the map below the count, which the
  // copy in ParsePcFont relies on.
  while (i < table.size() && glyph < layout.glyphs) {
    char32_t cp = 0;
    bool end = false, sequence = false;
    if (!layout.utf8Table) {
      if (i + 2 > table.size()) break;
      cp = static_cast<unsigned char>(table[i]) | (static_cast<unsigned char>(table[i + 1]) << 8);
      i += 2;
      end = cp == 0xFFFF;
      sequence = cp == 0xFFFE;
    } else {
      // FE and FF never occur in UTF-8, so they can serve as marks between characters.
      auto b = static_cast<unsigned char>(table[i++]);
      end = b == 0xFF;
      sequence = b == 0xFE;
      if (!end && !sequence) {
        int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        // The mask keeps the lead byte's payload: E2 98 BA has two more bytes, E2 & 0x0F = 2, then
        // 0x98, then 0x263A.
        cp = more == 0 ? b : b & (0x3F >> more);
        for (; more > 0 && i < table.size(); --more)
          cp = (cp << 6) | (static_cast<unsigned char>(table[i++]) & 0x3F);
      }
    }
    if (end) {
      ++glyph;
      inSequence = false;
    } else if (sequence) {
      inSequence = true;
    } else if (!inSequence) {
      // emplace leaves an existing entry alone, so the first glyph naming a character wins.
      glyphOf.emplace(cp, glyph);
    }
  }
  return glyphOf;
}

}  // namespace

std::unique_ptr<Font8x8> ParsePcFont(std::string_view psf) {
  PsfLayout layout;
  if (!ReadLayout(psf, layout)) return nullptr;
  size_t glyphBytes = static_cast<size_t>(layout.glyphs) * layout.bytesPerGlyph;
  // The offset is checked first so that the subtraction cannot wrap, and substr below would throw
  // on an offset past the end.
  if (layout.glyphsAt > psf.size() || psf.size() - layout.glyphsAt < glyphBytes) return nullptr;
  std::string_view glyphs = psf.substr(layout.glyphsAt, glyphBytes);

  std::map<char32_t, uint32_t> glyphOf;
  if (layout.hasTable) glyphOf = ReadTable(psf.substr(layout.glyphsAt + glyphBytes), layout);

  auto font = std::make_unique<Font8x8>();
  std::memset(font->rows, 0, sizeof font->rows);
  for (int code = 1; code < 128; ++code) {  // code 0 stays blank
    uint32_t glyph = static_cast<uint32_t>(code);
    if (layout.hasTable) {
      auto it = glyphOf.find(Cp437(code));
      if (it == glyphOf.end()) continue;  // the font has no such character: blank
      glyph = it->second;
    } else if (glyph >= layout.glyphs) {
      continue;
    }
    std::memcpy(font->rows[code], glyphs.data() + static_cast<size_t>(glyph) * 8, 8);
  }
  return font;
}

std::unique_ptr<Font8x8> ReadPcFont(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return nullptr;
  std::string bytes;
  char buffer[8192];
  int got = 0;
  // The size is tested before each read, so an oversized file stops at most one buffer past the
  // limit.
  while (bytes.size() <= kMaxFontBytes && (got = gzread(file, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<size_t>(got));
  gzclose(file);
  // A negative `got` is a read or unpacking error; what was read before it is discarded.
  if (got < 0 || bytes.size() > kMaxFontBytes) return nullptr;
  return ParsePcFont(bytes);
}

std::unique_ptr<Font8x8> LoadPcFont() {
  for (const char* path : kFontFiles)
    if (auto font = ReadPcFont(path)) return font;
  return nullptr;
}
