// The one way out of the door: goodbye lines, the drop file written back, the
// line released, exit code 0 (thrown as ProgramEnd).
#pragma once

#include <cstdint>
#include <string>

// mode "Y" (any case) says goodbye to the caller; anything else ends silently.
// With LOCAL on the command line only "Returning you to DOS" is shown locally and
// no drop file is written. A format with no writer at all shows "Error writing
// System File!!"; a failure while writing goes to the run-time error report.
[[noreturn]] void DoorExit(const std::string& mode);

// The blanks that stand a line of `length` characters in the middle of 80 columns
// for a caller without ANSI: (80 - length) / 2, a half to the even neighbour, the
// length taken as 78 at most.
int16_t GoodbyeIndent(size_t length);
