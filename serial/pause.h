// The door's pauses. Each is one wait on the line, the sysop's keyboard, the
// attach socket and the signals, up to its end: it sends what was gathered for
// the caller and brings the local screen up to date first, so that what the
// pause leaves standing is on both screens while it lasts. A hang-up or an
// ending signal ends a pause at once, after the carrier handler has had its
// turn (armed, it ends the call). The sysop's keys act during Pause and
// PauseUntil as in the input wait, through the handler the door registers.
#pragma once

#include <cstdint>
#include <functional>

// Waits n * 18 timer ticks (about n seconds); 0 returns at once.
void Pause(int16_t n);
// Waits like Pause, but a key on the local keyboard ends the wait early (the key stays unread).
void PauseOrLocalKey(int16_t n);
// Waits like Pause, but ends as soon as `done` gives true; it is asked at the
// start and whenever the line has something.
void PauseUntil(int16_t n, const std::function<bool()>& done);
// The same for `milliseconds`.
void WaitUntil(int64_t milliseconds, const std::function<bool()>& done);

// Called when a pause finds keys on the local keyboard: the door serves the
// sysop's keys and keeps the others for its next input. Without one the
// keyboard is left alone until the pause ends.
using PauseKeyHandler = void (*)();
void SetPauseKeyHandler(PauseKeyHandler handler);
