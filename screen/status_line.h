// The sysop's status line on rows 24 and 25 of the local screen, and the minute
// counts it keeps (door.minutesInDoor, door.minutesLeft, caller.minutesUsed).
//
// Both rows are written cell by cell into the screen model (as into video memory),
// so the arrows of the key legend stay the characters 24..27 for the console to
// draw. Nothing goes to the caller.
#pragma once

#include <cstdint>
#include <string>

// Recomputes the minute counts from the door's time of day (elapsed time on the
// steady clock, so a step of the wall clock changes none; a midnight since the door started
// or since logon adds 1440 once; minutesLeft never below 0) and, when the local
// display is on, draws the caller's details.
void UpdateStatusLine();
// The minute counts alone, drawing nothing.
void CountMinutes();
// True when UpdateStatusLine at `secondsOfDay` (a clock reading the caller has
// just taken) would change nothing: the minute counts come out as they stand
// and, with the local display on, the details were drawn in this minute and rows
// 24 and 25 are untouched since (so the refresh half past a minute, after the one
// on the minute, is no moment at which the screen changes). What the details show
// changes otherwise only through start-up and the sysop keys, which draw them anew.
bool StatusLineUpToDate(int32_t secondsOfDay);
// Forgets the last drawing (tests: a new screen).
void ResetStatusLine();
// Swaps the two rows between the caller's details and the legend of the sysop's
// keys (door.statusHelpShown 0 / 1).
void ToggleStatusHelp();
// A word for the sysop alone: row 25 of the local screen holds `text` (80
// columns at most) in the status line's colours until the status line is next
// drawn (its next refresh, or a sysop key that draws it).
void StatusLineNote(const std::string& text);
