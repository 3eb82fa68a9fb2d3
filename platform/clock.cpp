#include "platform/clock.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/platform.h"

namespace {
constexpr double kTicksPerSecond = 1193182.0 / 65536.0;  // 18.2065 Hz
}

std::string FormatTime(const LocalTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

std::string FormatDate(const LocalTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month % 100, t.day % 100, t.year % 10000);
  return buf;
}

int64_t MsOfDay(const LocalTime& t) {
  return ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

int64_t Clock::DoorMs() {
  int64_t steady = SteadyMs();
  if (!anchored_) {
    anchored_ = true;
    wallAtStart_ = MsOfDay(Now());
    steadyAtStart_ = steady;
  }
  return wallAtStart_ + (steady - steadyAtStart_);
}

int32_t SecondsOfDay() {
  return static_cast<int32_t>(Os().clock().DoorMs() / 1000 % 86400);
}

std::string TimeText() {
  return FormatTime(Os().clock().Now());
}

std::string DateText() {
  return FormatDate(Os().clock().Now());
}

int32_t TimerTicks() {
  double seconds = static_cast<double>(Os().clock().DoorMs() % 86'400'000) / 1000.0;
  return static_cast<int32_t>(seconds * kTicksPerSecond);
}

int64_t UnixSeconds() {
  return static_cast<int64_t>(::time(nullptr));
}

int64_t MonotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}
