// The sysop's status line on rows 24 and 25 of the local screen, and the minute
// counts it keeps (door.minutesInDoor, door.minutesLeft, caller.minutesUsed).
//
// Both rows are written cell by cell into the screen model (as into video memory),
// so the arrows of the key legend stay the characters 24..27 for the console to
// draw. Nothing goes to the caller.
#pragma once

// Recomputes the minute counts from the clock (a midnight since the door started
// or since logon adds 1440 once; minutesLeft never below 0) and, when the local
// display is on, draws the caller's details.
void UpdateStatusLine();
// The minute counts alone, drawing nothing.
void CountMinutes();
// Swaps the two rows between the caller's details and the legend of the sysop's
// keys (door.statusHelpShown 0 / 1).
void ToggleStatusHelp();
