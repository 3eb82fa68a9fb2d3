// The sysop's keys from the local keyboard, as door.lastKeyCode values.
#pragma once

#include <cstdint>
#include <string>

// Serves one local key. True when the input call that received it must return
// at once (the sysop's ESC in a chat, which leaves ESC in door.lastAnswer).
bool SysopKey(int16_t keyCode);

// True for the keys SysopKey acts on outside a chat.
bool IsSysopKey(int16_t keyCode);
// A pause found keys on the local keyboard: the sysop's keys act at once, the
// others wait for the next input call (NextLocalKey).
void ServeKeysInPause();
// The next local key: one a pause kept back first, then the keyboard's.
std::string NextLocalKey();
// Forgets the keys a pause kept back (tests, between calls).
void DropHeldKeys();
