// Colour sequences, clearing the screen or the rest of a line on both screens,
// and saving / restoring the local screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// foregroundPart = ESC + "[a;bb;", backgroundPart = "4xm"; bright white on black
// when door.colourOn is 0. Out-of-range numbers fall back to bright white / black.
void ColourSequence(int16_t colour, int16_t background, std::string& foregroundPart,
                    std::string& backgroundPart);
// The two parts joined.
std::string ColourSequence(int16_t colour, int16_t background);
// The same sequence appended to `out`, for output built in a kept buffer.
void AppendColourSequence(std::string& out, int16_t colour, int16_t background);

// The ANSI clear as DoorClearScreen sends it: bright white on `background`, ESC[2J.
std::string ClearSequence(int16_t background);
// Clears both screens and homes the cursor record; `background` is brought into 0..7.
void DoorClearScreen(int16_t& background);
void DoorClearScreen(int16_t&& background);
// Clears from (row, column) to the end of the line on both screens; nothing outside
// rows 1..23, columns 1..80.
void DoorClearToEol(int16_t row, int16_t column, int16_t background);

// The local screen as 2000 words (low byte character, high byte attribute), row by
// row from the top left. `page` and `fast` are accepted for the door's calls.
void SaveScreen(std::vector<uint16_t>& buffer, int16_t page = 0, int16_t fast = 1);
