// The one way out of the door: goodbye lines, the drop file written back, the
// line released, exit code 0 (thrown as ProgramEnd).
#pragma once

#include <string>

[[noreturn]] void DoorExit(const std::string& mode);
