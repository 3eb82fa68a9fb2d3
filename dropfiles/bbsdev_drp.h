// BBSDEV.DRP version 1: the drop file that names the caller's channel outright,
// found through the environment variable BBSDEV_DRP (an absolute path, which
// then wins over the configuration's line 1 and --dropfile) or by a drop-file
// name ending in BBSDEV.DRP. Only read, never written back.
//
// The file is UTF-8 without a byte-order mark, 19 lines each ended by LF or
// CR LF; a later minor version may append lines, which are ignored. Nothing in
// it is guessed: a NUL, a bare CR, bytes that are no UTF-8, a control
// character, white space at either end of a line or a value its line does not
// allow refuse the whole file (BbsdevRefusal, naming the line), as does a
// channel the door cannot use (winserial, uart, fossil). Lines:
//   1 version 1.<minor>          2 local | stdio | socket | serial | ...
//   3 the channel's parameter    4 alias          5 the BBS's key for the caller
//   6/7 screen columns / rows    8 ANSI Y/N       9 RIP Y/N
//   10 CTerm version or empty    11 logoff deadline, YYYY-MM-DDTHH:MM:SSZ, or empty
//   12 the terminal's character set               13 language tag
//   14 BBS software  15 board name  16 sysop's alias  17 access level
//   18 node          19 local display Y/N
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/door_state.h"

inline constexpr int kBbsdevLines = 19;

// Why a BBSDEV.DRP cannot start a call: the line (0 for the BBSDEV_DRP variable
// itself), what is wrong with it, and what the sysop can do.
struct BbsdevRefusal {
  int line = 0;
  std::string what;
  std::string fix;
  // "BBSDEV.DRP line 6: <what>" (or "BBSDEV_DRP: <what>").
  std::string Said() const;
};

enum class BbsdevChannel { Local, Stdio, Socket, Serial, Winserial, Uart, Fossil };

// A file that passed every rule, its values read.
struct BbsdevFile {
  std::vector<std::string> lines;  // lines 1..19 as read, UTF-8
  BbsdevChannel channel = BbsdevChannel::Local;
  int32_t handle = -1;  // the descriptor of a socket or serial channel
  int32_t columns = 0, rows = 0;
  bool ansi = false;
  std::optional<int64_t> deadline;  // seconds since 1970 UTC
  LineCharset charset = LineCharset::Cp437;
  std::string role;    // "sysop", "cosysop" or "" for a number
  uint64_t level = 0;  // the access level when it is a number
  uint64_t node = 0;
  bool localDisplay = true;
};

// The rules above over the file's bytes; throws BbsdevRefusal. Pure.
BbsdevFile ParseBbsdevDrp(std::string_view bytes);
// The file's lines as they stand, for the sysop to read: split at each LF, one
// CR before it dropped; no rule applied.
std::vector<std::string> BbsdevLinesAsRead(std::string_view bytes);
// The name the file gives to the terminal's character set, as the door speaks
// it: UTF-8, code page 437 (IBM437 and its aliases), or ASCII for any other.
LineCharset CharsetNamed(std::string_view name);
// True for a well-formed language tag (RFC 5646), letters in any case.
bool WellFormedLanguageTag(std::string_view tag);
// The minutes a deadline leaves at `nowUtc`: whole minutes, 0 once it has
// passed, kBbsdevMostMinutes without one (or beyond that).
inline constexpr int16_t kBbsdevMostMinutes = 9999;  // the most the status line shows
int16_t MinutesBefore(std::optional<int64_t> deadline, int64_t nowUtc);

// Into the caller record and the door state: the channel (stdio as FD, socket and
// serial as the descriptors DOOR32.SYS hands over), the names in code page 437,
// the minutes left at `nowUtc`, ANSI, the character set, node and level.
void StoreBbsdevDrp(const BbsdevFile& file, int64_t nowUtc);
// Reads door.dropFilePath: missing, it ends as CheckDropFile does (error 150);
// from BBSDEV_DRP it must be an absolute path. Throws BbsdevRefusal.
void ReadBbsdevDrp();
// What the sysop is told of the call's channel and settings on the local screen
// and in --check, one short line each.
std::vector<std::string> BbsdevSummary();
