// The end of every run-time failure: the message on the local screen, one line
// in the error log LINTEL.ERR, the line released, exit code 0, no drop file.
#pragma once

#include <cstdint>
#include <string>

[[noreturn]] void ErrorReport(int16_t errorNumber, int16_t location);

// The message of an error number ("Undefined error" for one not in the table).
std::string ErrorMessage(int16_t errorNumber);
// One line of LINTEL.ERR, without its CR LF.
std::string ErrorLogLine(int16_t errorNumber, int16_t location, const std::string& date,
                         const std::string& time);
