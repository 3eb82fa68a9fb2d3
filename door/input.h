// The door's one input operation and its supervision loop: reads the caller's
// line and the sysop's keyboard, echoes, word-wraps, and leaves the answer in
// door.lastAnswer ("-1" on time-out; ESC only for the sysop's chat).
#pragma once

#include <cstdint>
#include <string>

#include "records/colours.h"

// What is asked and how; every option left out is 0 (the prompt ""). A one-key
// question: DoorInput({.maxLength = 1, .echoForeground = kLightRed,
// .returnAtMax = true, .echo = true}).
struct InputOptions {
  int16_t maxLength = 0;       // most characters, wrapped lines included; 0: no limit
  int32_t timeoutSeconds = 0;  // 0: none; otherwise the answer is "-1" after so long
  int16_t echoForeground = 0;
  int16_t echoBackground = 0;
  int16_t returnAtMax = 0;  // 1: ends by itself at maxLength; 0: a bell past it
  std::string prompt = {};  // printed first, with the colour codes interpreted
  int16_t promptForeground = 0;
  int16_t promptBackground = 0;
  int16_t promptRow = 0;
  int16_t promptColumn = 0;
  int16_t echo = 0;  // 1: accepted characters are echoed
};

void DoorInput(const InputOptions& options);

// The first two characters of `key` (padded with NULs) as a little-endian number,
// into door.lastKeyCode: 65 for "A", 0x4800 for the Up arrow (0, 72).
void KeyCode(std::string& key);

// Blanks the local cell before the cursor and gives its position.
void LocalBackspace(int16_t& row, int16_t& column);
