// The sysop's keys from the local keyboard, as door.lastKeyCode values.
#pragma once

#include <cstdint>

// Serves one local key. True when the input call that received it must return
// at once (the sysop's ESC in a chat, which leaves ESC in door.lastAnswer).
bool SysopKey(int16_t keyCode);
