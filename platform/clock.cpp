/*
 * Converts between calendar fields, text and counts of time, and derives the door's running time
 * from one wall reading plus steady time. SecondsOfDay and TimerTicks both build on DoorMs and
 * reduce it to one day themselves, since it runs on past midnight.
 */
#include "platform/clock.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/platform.h"

namespace {
constexpr double kTicksPerSecond = 1193182.0 / 65536.0;  // 18.2065 Hz
}

int64_t UnixSecondsOf(const LocalTime& t) {
  // Days from the civil date (the era arithmetic of the proleptic Gregorian calendar).
  const int64_t y = int64_t{t.year} - (t.month <= 2 ? 1 : 0);
  // Rounds down for negative years too: -1 gives era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  // Years are counted from March, which puts the leap day last, where it shifts no other month.
  const int64_t monthFromMarch = (t.month + 9) % 12;
  const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + t.day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For 1970-01-01 this gives 4 * 146097 + 135080 - 719468 = 0.
  const int64_t days = era * 146097 + dayOfEra - 719468;
  return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

std::string FormatTime(const LocalTime& t) {
  char buf[16];
  // The remainders keep large fields to two digits, so the text fits the buffer.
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
  // One hour after midnight is 3600 seconds, which gives 65543 ticks.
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
