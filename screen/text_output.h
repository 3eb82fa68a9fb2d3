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

#include "records/colours.h"

// How a text is printed; every option left out is 0. Written as
// DoorPrint(text, {.foreground = kYellow, .row = 10, .centre = true}).
struct PrintOptions {
  int16_t foreground = 0;
  int16_t background = 0;
  int16_t blink = 0;        // not 0: the text blinks
  int16_t bell = 0;         // not 0: a bell follows the text on the line
  int16_t row = 0;          // 0: the current row
  int16_t column = 0;       // 0: the current column
  int16_t newLine = 0;      // not 0: a line end follows
  int16_t centre = 0;       // 1: centred on the row (the column is worked out)
  int16_t letterCase = 0;   // 1: upper case, -1: lower case, as the text is sent
  int16_t colourCodes = 0;  // not 0: the colour codes are interpreted
};

// `text` is written back when letterCase is 1 or -1.
void DoorPrint(std::string& text, const PrintOptions& options = {});
// For constant texts.
void DoorPrint(std::string_view text, const PrintOptions& options = {});

// A number as the door prints it: sign place (blank or "-"), digits, one
// trailing blank.
std::string PrintedNumber(int32_t value);

// Ends `count` lines on both screens; nothing at all when count < 1.
void DoorNewLines(int16_t count);

// The pure part of DoorPrint, for tests and fuzzing: the coloured form (base
// sequence, blinking, translated codes) and the plain form of a text.
struct PrintForms {
  std::string coloured;
  std::string plain;
};
// Only the colours, blink and colourCodes of the options count here.
PrintForms BuildPrintForms(const std::string& text, const PrintOptions& options, bool translate);
