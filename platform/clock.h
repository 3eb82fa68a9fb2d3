// The clock of the PC: time of day, date, the 18.2 Hz timer tick and waiting.
//
// Two clocks: the wall clock (the system's local time, which a sysop, NTP or
// summer time may step) and a steady one that only runs forward. The wall clock
// is read for what is shown and written (the status line's time, dates in
// files); elapsed time (minutes used, idle time, the time limit) comes from the
// door's time of day, which is the wall clock read once, at the first reading,
// carried on by the steady clock. A step of the wall clock therefore never
// changes a caller's minutes; the door's time of day still passes midnight as
// the wall clock would.
//
// The fake clock (tests) stands still until the door waits or pauses, so a test
// decides when time passes, and may step its wall clock alone.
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
  // The wall clock: local date and time.
  virtual LocalTime Now() = 0;
  // Milliseconds of a clock that only runs forward, from any origin.
  virtual int64_t SteadyMs() = 0;
  // Seconds since 1970-01-01 00:00 UTC, for instants a file gives in UTC. The
  // real clock reads the system's; a clock of no time zone (the fake) counts
  // its own time of day as UTC.
  virtual int64_t UtcSeconds() { return UnixSecondsOf(Now()); }
  // Sleeps (the fake clock just moves on by that much).
  virtual void Sleep(int64_t milliseconds) = 0;

  // The door's time of day: milliseconds since the midnight before the first
  // reading, beyond 86,400,000 once a midnight has passed.
  int64_t DoorMs();

 protected:
  // The next reading takes the wall clock again (a fake clock that was set).
  void Restart() { anchored_ = false; }

 private:
  bool anchored_ = false;
  int64_t wallAtStart_ = 0, steadyAtStart_ = 0;
};

// Milliseconds since midnight of a local time.
int64_t MsOfDay(const LocalTime& t);

// The door's seconds since midnight, hours * 3600 + minutes * 60 + seconds
// (Clock::DoorMs, back to 0 at each midnight): elapsed time on the steady clock.
int32_t SecondsOfDay();
// Real elapsed milliseconds (CLOCK_MONOTONIC), for the real backends' own
// time-outs; not the door's clock, which tests fake.
int64_t MonotonicMs();
// The wall clock in seconds since 1970 (UTC), for dates kept in files.
int64_t UnixSeconds();
// "HH:MM:SS", 24-hour, of the wall clock.
std::string TimeText();
// "MM-DD-YYYY".
std::string DateText();
// PC timer ticks since the door's midnight (18.2 a second).
int32_t TimerTicks();
// Text forms, pure, for tests and for the clock implementations.
std::string FormatTime(const LocalTime& t);
std::string FormatDate(const LocalTime& t);
