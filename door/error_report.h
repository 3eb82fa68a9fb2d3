// The end of every run-time failure: the message on the local screen, one line
// in the error log LINTEL.ERR, the line released, exit code 0, no drop file.
// The sysop is also told in one plain line with `detail` (what failed, a path),
// which reaches a sysop without a screen (Platform::TellSysop).
#pragma once

#include <cstdint>
#include <string>

#include "platform/errors.h"

// The error's detail goes to the sysop's notice (never to the caller); its log
// note follows the line in LINTEL.ERR (which file was held).
[[noreturn]] void ErrorReport(const RuntimeError& error);
[[noreturn]] void ErrorReport(int16_t errorNumber, int16_t location);

// The message of an error number ("Undefined error" for one not in the table).
std::string ErrorMessage(int16_t errorNumber);
// One line of LINTEL.ERR, without its CR LF.
std::string ErrorLogLine(int16_t errorNumber, int16_t location, const std::string& date,
                         const std::string& time);
