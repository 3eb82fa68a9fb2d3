#include "door/sysop_keys.h"

bool SysopKey(int16_t /*keyCode*/) { return false; }
