// Time limit, keyboard idleness and carrier supervision.
#pragma once

#include <cstdint>

#include "serial/carrier.h"

// Ends the call when the keyboard was idle too long (more than 300 seconds) or
// fewer than 2 minutes are left (door.minutesLeft, as the status line last
// computed it), and closes and reopens the port when the caller has been idle 50
// to 55 or 110 to 115 seconds (not in local mode). Idle time that spans midnight
// is negative and triggers nothing. Returns only when nothing has to happen.
void CheckTime(int32_t& lastKeyTime);
// The same for the input loop, which has read the clock for its turn: `now` is
// that second of the day, and moves on when a port reset has waited.
void CheckTime(int32_t& lastKeyTime, int32_t& now);
// Whole seconds until the next second at which CheckTime acts on its own (the
// keyboard time-out, a port-reset window), counted from the second of the day
// `now`, at most `most`; 0 when it acts now (inside a reset window, or the
// caller's time is up).
int32_t SecondsToNextCheck(int32_t lastKeyTime, int32_t now, int32_t most);
// Carrier gone: the local notice (when the local display is on), then DoorExit
// without goodbye. Never returns.
[[noreturn]] void HandleCarrierLoss();

// Registers the door's carrier handler and its time limit for a send that waits
// with the line (serial/carrier.h), and its
// run-time error report with the layers below (platform/errors.h). Start-up does
// this first.
void InstallDoorHandlers();
// Back to the start of the program (tests): handlers installed, disarmed.
void ResetSupervision();
