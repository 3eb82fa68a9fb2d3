// How the program ends and how run-time failures travel.
//
// ProgramEnd is thrown by every way out of the door (DoorExit, ErrorReport, the
// early start-up exits); main catches it, restores the terminal and returns the
// code. RuntimeError carries one of the door's error numbers (53 file not found,
// 62 input past end, 61 disk full ...) up to the handler of its group, which
// hands it to ErrorReport. Neither derives from std::exception on purpose: a
// generic catch must not swallow the end of the program.
#pragma once

#include <cstdint>
#include <string>

struct ProgramEnd {
  int exitCode = 0;
};

struct RuntimeError {
  int16_t errorNumber = 0;
  int16_t location = 0;
  std::string detail;  // for the developer (a path, a call); never shown to the caller
};

// The one place where an errno value becomes a door error number.
int16_t ErrorNumberFromErrno(int err);

[[noreturn]] void ThrowRuntimeError(int16_t errorNumber, std::string detail = {},
                                    int16_t location = 0);
[[noreturn]] void ThrowErrno(int err, std::string detail = {}, int16_t location = 0);

// The run-time error report (the error screen, LINTEL.ERR, the end of the
// program) belongs to the door, above every other layer; the door registers it at
// start-up, and the drop-file and score code below it end a failure through
// ReportRuntimeError. Without a registered report the program simply ends.
using ErrorReporter = void (*)(int16_t errorNumber, int16_t location);
void SetErrorReporter(ErrorReporter reporter);
[[noreturn]] void ReportRuntimeError(int16_t errorNumber, int16_t location);
