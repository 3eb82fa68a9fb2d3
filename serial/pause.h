// The door's pauses. Each brings the local screen up to date and sends what
// was gathered for the caller first, so that what the pause leaves standing
// is on both screens while it lasts.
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
