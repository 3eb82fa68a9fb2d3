#include "screen/status_line.h"

void UpdateStatusLine() {}

void ToggleStatusHelp() {}
