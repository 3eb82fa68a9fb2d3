// The lines of the call log (written by platform/call_log.h): the call's start,
// a score on the top ten, what the sysop did, and the call's end with its reason
// and the minutes used. Each line names the node. The end is logged once; after
// it nothing more is.
#pragma once

#include <cstdint>

#include "platform/errors.h"

// "call began": the caller's name (control characters blanked), the drop file,
// local or remote and on which line, the minutes left.
void LogCallStart();

// The score entered (RecordScore's place: 1..10 on the top ten, 0 placed
// nowhere); a score whose entry a hang-up cut short (-1) is not logged.
void LogScore(int32_t score, int place);

enum class SysopDoing { Attached, Detached, Chat, Shell, Time, Level };
// `amount`: the minutes given (negative: taken) for Time, the new level for Level.
void LogSysop(SysopDoing doing, int32_t amount = 0);

enum class CallEnd {
  Quit,
  LineGone,  // lost carrier or hang-up, a signal or a stalled line: what raised the carrier event
  TimeExpired,
  KeyboardTimeout,
  Sysop,
};
// Why the call is about to end, said just before DoorExit; the first reason
// given stands. A call ended without one was quit.
void EndingBecause(CallEnd reason);
// DoorExit's line: the end for the reason given.
void LogCallEnd();
// The run-time error report's line: the end by that error.
void LogCallEnd(const RuntimeError& error);

// Back to the start of the program (tests).
void ResetCallLog();
