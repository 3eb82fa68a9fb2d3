// The door's one input operation and its supervision loop: reads the caller's
// line and the sysop's keyboard, echoes, word-wraps, and leaves the answer in
// door.lastAnswer ("-1" on time-out; ESC only for the sysop's chat).
#pragma once

#include <cstdint>
#include <string>

void DoorInput(int16_t maxLength, int32_t timeoutSeconds, int16_t echoForeground,
               int16_t echoBackground, int16_t returnAtMax, const std::string& prompt,
               int16_t promptForeground, int16_t promptBackground, int16_t promptRow,
               int16_t promptColumn, int16_t echo);

// The first two characters of `key` (padded with NULs) as a little-endian number,
// into door.lastKeyCode: 65 for "A", 0x4800 for the Up arrow (0, 72).
void KeyCode(std::string& key);

// Blanks the local cell before the cursor and gives its position.
void LocalBackspace(int16_t& row, int16_t& column);
