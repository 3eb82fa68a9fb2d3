// The door's one text operation: positions, colours and optionally centres a
// text, interprets the colour-code language in it, and sends it to the caller and
// to the local screen, keeping the door's record of the caller's cursor
// (door.cursorRow, door.cursorColumn: rows 1..23, columns 1..80).
//
// The colour codes: a colour character, the text, the same character again.
//   ~ bright blue   ` bright green   @ bright cyan   ^ bright red
//   | bright magenta   { yellow   } bright white
// A "*" before the opening character gives the low-intensity colour, "%" makes it
// blink, "%*" or "*%" both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// `text` is written back when letterCase is 1 (upper) or -1 (lower).
void DoorPrint(std::string& text, int16_t foreground, int16_t background, int16_t blink,
               int16_t bell, int16_t row, int16_t column, int16_t newLine, int16_t centre,
               int16_t letterCase, int16_t colourCodes);
// For constant texts.
void DoorPrint(std::string_view text, int16_t foreground, int16_t background, int16_t blink,
               int16_t bell, int16_t row, int16_t column, int16_t newLine, int16_t centre,
               int16_t letterCase, int16_t colourCodes);

// Ends `count` lines on both screens; nothing at all when count < 1.
void DoorNewLines(int16_t count);

// The pure part of DoorPrint, for tests and fuzzing: the coloured form (base
// sequence, blinking, translated codes) and the plain form of a text.
struct PrintForms {
  std::string coloured;
  std::string plain;
};
PrintForms BuildPrintForms(const std::string& text, int16_t foreground, int16_t background,
                           int16_t blink, int16_t colourCodes, bool translate);
