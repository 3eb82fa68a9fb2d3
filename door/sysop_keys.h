// The sysop's keys from the local keyboard, as door.lastKeyCode values.
#pragma once

#include <cstdint>

void SysopKey(int16_t keyCode);
