// The sysop's check (`dvquest --check CONFIG [--dropfile=PATH]`): the
// configuration and the drop file read exactly as a start would, and in plain
// words what the door would do with them. Nothing is written, no line is
// opened, nothing waits: for the time of the check the door sees a file system
// that refuses every change, a local screen nobody sees and a clock that does
// not wait.
//
// Every case that leaves a caller in front of a silent door (a drop-file line
// that makes the call local by a rule BBSes trip over, a handed-over handle
// that is not open or not of its kind, a name no format fits) is a warning
// with its fix on the next line, as is whatever would end the start.
#pragma once

#include <string>

struct CheckReport {
  std::string text;  // lines ended by "\n"
  int exitCode = 0;  // 0 when a call would work, 1 when not
};

// Reads the command line of the current platform, as a start reads it.
CheckReport RunCheck();
