// The sysop's status line on rows 24 and 25 of the local screen, and the minute
// counts it keeps (door.minutesInDoor, door.minutesLeft, caller.minutesUsed).
#pragma once

void UpdateStatusLine();
void ToggleStatusHelp();
