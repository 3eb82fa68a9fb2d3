// The sysop's status line on rows 24 and 25 of the local screen, and the minute
// counts it keeps (door.minutesInDoor, door.minutesLeft, caller.minutesUsed).
//
// Both rows are written cell by cell into the screen model (as into video memory),
// so the arrows of the key legend stay the characters 24..27 for the console to
// draw. Nothing goes to the caller.
#pragma once

#include <cstdint>

// Recomputes the minute counts from the clock (a midnight since the door started
// or since logon adds 1440 once; minutesLeft never below 0) and, when the local
// display is on, draws the caller's details.
void UpdateStatusLine();
// The minute counts alone, drawing nothing.
void CountMinutes();
// What StatusLineUpToDate found last and what it depended on, so that asking
// again costs nothing while none of it changed. Start with one per input call.
struct StatusLineCheck {
  bool valid = false;
  uint32_t row24 = 0, row25 = 0;
  int32_t minute = 0;
  int16_t ansiOn = 0, localMode = 0;
  int windowTop = 0, windowBottom = 0;
  bool cursorVisible = false;
  uint8_t attribute = 0;
  bool upToDate = false;
  bool SameAs(const StatusLineCheck& o) const {
    return valid && o.valid && row24 == o.row24 && row25 == o.row25 && minute == o.minute &&
           ansiOn == o.ansiOn && localMode == o.localMode && windowTop == o.windowTop &&
           windowBottom == o.windowBottom && cursorVisible == o.cursorVisible &&
           attribute == o.attribute;
  }
};

// True when UpdateStatusLine now would change nothing: the minute counts come
// out as they stand and the rows it would draw are what the local screen shows
// (so the refresh half past a minute, after the one on the minute, is no moment
// at which the screen changes). The rows drawn depend otherwise only on what
// start-up and the sysop keys set, and both draw the rows anew.
bool StatusLineUpToDate(StatusLineCheck& last);
// Swaps the two rows between the caller's details and the legend of the sysop's
// keys (door.statusHelpShown 0 / 1).
void ToggleStatusHelp();
