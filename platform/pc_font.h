// The PC's built-in 8x8 character patterns, taken from a Linux console font at run
// time: a PSF1 or PSF2 font of 8 x 8 glyphs, gzip'd or plain, such as Debian's
// Lat15-VGA8 or Uni1-VGA8. Codes 0..127 get the glyphs of their code page 437
// characters (through the font's Unicode table when it has one, else by glyph
// position); codes 128..255 stay blank.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

// The font in `psf` (uncompressed bytes), or nullptr when it is no 8x8 PSF font or
// is cut short.
std::unique_ptr<Font8x8> ParsePcFont(std::string_view psf);
// The font in the file at the (Linux) path, gzip'd or not; nullptr when it cannot
// be read or is no 8x8 PSF font.
std::unique_ptr<Font8x8> ReadPcFont(const std::string& path);
// The first of the known console fonts that reads; nullptr when none does.
std::unique_ptr<Font8x8> LoadPcFont();
