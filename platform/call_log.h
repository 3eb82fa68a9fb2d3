// The call log: who played, when, for how long, and how each call ended. One
// line for each event of a call, worded by the door (door/call_log.h) and
// written here: to a text file in the door's directory and to the system log at
// LOG_INFO (ident "dvquest"), so that `journalctl -t dvquest` shows every node.
//
// The file has CR LF line ends; each line begins with the local date and time
// and its offset from UTC. Several doors write one log at once: each line is
// one write() to the file opened with O_APPEND, so no line is ever torn or
// mixed with another door's. It is never opened through a symbolic link, never
// read back, and a new one takes the score file's permissions (0640 without
// one). Once it has passed its limit, the next line renames it to the old log's
// name (replacing that one) and begins it anew: only one door renames, under a
// lock on the full log, and a door that finds the log renamed meanwhile writes
// to the new one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

struct CallLogFiles {
  std::string path = "Dvquest.LOG";
  std::string oldPath = "Dvquest.OLD";
  std::string modeOf = "Dvquest.BUL";  // a new log takes this file's permissions
  int64_t limit = int64_t{1} << 20;
};

// ISO 8601 local date and time with its offset: "2026-12-21T10:47:15+01:00".
std::string CallLogStamp(const LocalTime& time, int32_t utcOffsetSeconds);

// Writes `line` and CR LF to the log as one write, rolling the log over first
// when it has passed its limit. "" when written, else what failed in words
// ("Dvquest.LOG: Permission denied"). Never throws, never waits for another
// process.
std::string AppendCallLogLine(const CallLogFiles& files, std::string_view line);

// The sysop attaching to a headless door's screen and leaving it: seen by the
// attach console, worded and logged by the door through the handler it
// registers (none: nothing happens).
enum class SysopPresence { Attached, Detached };
using SysopPresenceHandler = void (*)(SysopPresence presence);
void SetSysopPresenceHandler(SysopPresenceHandler handler);
void TellSysopPresence(SysopPresence presence);
