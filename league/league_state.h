// The league's own files, in the directory kLeagueStateDir beside the score
// file (made at the first use):
//
//   lock       the league's lock (never replaced), held by every change below
//   sequence   the last sequence number this board sent (only rises)
//   boards/    (hub) the latest snapshot kept of each member, one file each
//   table      the latest league table: a member's as received, the hub's as built
//   refusals   one line per refused file: time, file name, why
//   wait/      files for the mailer whose flow file was busy; queued at the next run
//   out/       files named in a flow file, until binkd has sent and removed them
//
// A kept file is "received <tab> seconds since 1970", a line end, then the file
// as it came. Every file but the refusal log is replaced whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "league/address.h"
#include "league/league_text.h"
#include "platform/files.h"

inline constexpr const char* kLeagueStateDir = "dvquest-league";
inline constexpr const char* kLeagueWaitDir = "dvquest-league/wait";
inline constexpr const char* kLeagueOutDir = "dvquest-league/out";

// Makes the directories when they are missing.
void PrepareLeagueState();
// The league's lock: waits for another holder up to 10 seconds (then
// RuntimeError 70 naming it).
std::unique_ptr<FileLock> LockLeague();
// The sequence file's number plus one, written back; call under the lock.
uint64_t NextLeagueSequence();

std::string KeptBoardPath(const FtnAddress& board);
std::string KeptTablePath();

struct KeptFile {
  int64_t received = 0;
  LeagueText text;
};
// A kept file read back; nothing when it is missing or no longer parses.
std::optional<KeptFile> ReadKept(const std::string& path);
void WriteKept(const std::string& path, int64_t received, const std::string& bytes);
// The kept file's bytes for a file received at `received`.
std::string KeptText(int64_t received, const std::string& bytes);

struct Refusal {
  int64_t time = 0;
  std::string file;
  std::string why;
};
// Where the league tells the sysop of a failure or a refusal: the platform's
// TellSysop, unless the command line's runs set the system log itself.
using LeagueTeller = void (*)(const std::string& line);
void SetLeagueTeller(LeagueTeller teller);
void TellLeagueSysop(const std::string& line);

// Notes a refused file in the refusal log and tells the sysop (TellLeagueSysop).
void NoteRefusal(int64_t now, const std::string& file, const std::string& why);
// The refusals noted since `since`, oldest first.
std::vector<Refusal> RefusalsSince(int64_t since);

// "2026-12-21 10:45 UTC", pure.
std::string UtcText(int64_t seconds);
