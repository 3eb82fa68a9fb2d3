#include "serial/pause.h"

#include <cmath>

#include "platform/platform.h"
#include "serial/carrier.h"
#include "serial/serial_port.h"

namespace {

constexpr double kTicksPerSecond = 1193182.0 / 65536.0;  // 18.2065 Hz

PauseKeyHandler keyHandler = nullptr;

int64_t PauseMilliseconds(int16_t n) {
  return n <= 0 ? 0 : std::llround(n * 18 * 1000.0 / kTicksPerSecond);
}

// One wait of at most `milliseconds`: the milliseconds it took.
int64_t WaitOnce(int64_t milliseconds, bool lineInput, bool localKeys) {
  FlushOutput();
  if (CarrierEventRaised()) return 0;
  LineBackend* line = CurrentLine();
  LineWatch watch = line != nullptr ? line->Watch() : LineWatch{};
  int64_t waited = Os().WaitAtMost(watch, milliseconds, lineInput, localKeys);
  if (line != nullptr && line == CurrentLine()) line->Watched(watch);
  return waited;
}

// True when the pause is over early: the caller hung up, or a signal came.
bool Interrupted() {
  if (!CarrierEventRaised() && CarrierLost() == 0) return false;
  TakeCarrierEvent();
  return true;
}

// Waits up to `milliseconds` until `done` (nullptr: the whole time), ending
// early on a local key when `onKey`.
void Wait(int64_t milliseconds, const std::function<bool()>* done, bool onKey) {
  Console& console = Os().console();
  const bool keys = onKey || keyHandler != nullptr;
  for (int64_t left = milliseconds; left > 0;) {
    if (done != nullptr && (*done)()) return;
    if (onKey && console.KeyWaiting()) return;
    left -= WaitOnce(left, done != nullptr, keys);
    if (Interrupted()) return;
    if (!onKey && keyHandler != nullptr && console.KeyWaiting()) keyHandler();
  }
}

}  // namespace

void Pause(int16_t n) {
  Wait(PauseMilliseconds(n), nullptr, false);
}

void PauseOrLocalKey(int16_t n) {
  Wait(PauseMilliseconds(n), nullptr, true);
}

void PauseUntil(int16_t n, const std::function<bool()>& done) {
  Wait(PauseMilliseconds(n), &done, false);
}

void WaitUntil(int64_t milliseconds, const std::function<bool()>& done) {
  Wait(milliseconds, &done, false);
}

void SetPauseKeyHandler(PauseKeyHandler handler) {
  keyHandler = handler;
}
