// Redrawing the caller's part of a saved screen image (see SaveScreen).
#pragma once

#include <cstdint>
#include <vector>

// Clears both screens, then prints rows 1..23 of `buffer` (2000 words, character
// in the low byte, PC attribute in the high byte) on both, one run per colour.
// The status rows are not drawn; colour codes in the text are taken literally.
// Leaves the cursor record at the end of row 23.
void RestoreScreen(const std::vector<uint16_t>& buffer);
