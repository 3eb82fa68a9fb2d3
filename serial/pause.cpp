#include "serial/pause.h"

#include <cmath>

#include "platform/platform.h"
#include "serial/serial_port.h"

namespace {

constexpr double kTicksPerSecond = 1193182.0 / 65536.0;  // 18.2065 Hz

int64_t PauseMilliseconds(int16_t n) {
  return n <= 0 ? 0 : std::llround(n * 18 * 1000.0 / kTicksPerSecond);
}

void BeforeWait() {
  FlushOutput();
  Os().console().Present();
}

}  // namespace

void Pause(int16_t n) {
  int64_t ms = PauseMilliseconds(n);
  if (ms > 0) {
    BeforeWait();
    Os().clock().Sleep(ms);
  }
}

void PauseOrLocalKey(int16_t n) {
  int64_t left = PauseMilliseconds(n);
  Console& console = Os().console();
  BeforeWait();
  while (left > 0 && !console.KeyWaiting()) {
    int64_t step = left < 50 ? left : 50;
    Os().clock().Sleep(step);
    left -= step;
  }
}

void PauseUntil(int16_t n, const std::function<bool()>& done) {
  constexpr int64_t kStepMs = 10;
  int64_t left = PauseMilliseconds(n);
  BeforeWait();
  while (left > 0 && !done()) {
    int64_t step = left < kStepMs ? left : kStepMs;
    Os().clock().Sleep(step);
    left -= step;
  }
}
