// The clock of the PC: time of day, date, the 18.2 Hz timer tick and waiting.
//
// The real clock reads the system's local time. The fake clock (tests) stands
// still until the door waits or pauses, so a test decides when time passes.
#pragma once

#include <cstdint>
#include <string>

struct LocalTime {
  int year = 1994, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The date and time of day, taken as UTC, in seconds since 1970-01-01 00:00 UTC
// (proleptic Gregorian calendar; earlier instants are negative).
int64_t UnixSecondsOf(const LocalTime& t);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
  // Seconds since 1970-01-01 00:00 UTC, for instants a file gives in UTC. The
  // real clock reads the system's; a clock of no time zone (the fake) counts
  // its own time of day as UTC.
  virtual int64_t UtcSeconds() { return UnixSecondsOf(Now()); }
  // Sleeps (the fake clock just moves on by that much).
  virtual void Sleep(int64_t milliseconds) = 0;
};

// Seconds since midnight, hours * 3600 + minutes * 60 + seconds.
int32_t SecondsOfDay();
// Real elapsed milliseconds (CLOCK_MONOTONIC), for the real backends' own
// time-outs; not the door's clock, which tests fake.
int64_t MonotonicMs();
// The wall clock in seconds since 1970 (UTC), for dates kept in files.
int64_t UnixSeconds();
// "HH:MM:SS", 24-hour.
std::string TimeText();
// "MM-DD-YYYY".
std::string DateText();
// PC timer ticks since midnight (18.2 a second).
int32_t TimerTicks();
// Text forms, pure, for tests and for the clock implementations.
std::string FormatTime(const LocalTime& t);
std::string FormatDate(const LocalTime& t);
