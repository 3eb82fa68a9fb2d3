// The league between boards, as the door and the sysop's command line use it.
// Without a league file none of these touches a file.
//
// A member sends a snapshot of its top ten to the hub after every rewrite of its
// score board. The hub keeps the latest snapshot of each board on its roster,
// builds the league top ten from them and its own top ten, and sends the table
// to every member; a member keeps the latest table it received. binkd carries
// the files and runs `dvquest --league-import` for each that arrives.
//
// Failures: LeagueAfterScores never ends the call (a league failure is told to
// the sysop's log); the command-line runs report in their text and exit code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "league/league_text.h"
#include "scores/score_board.h"

// How long a run waits for binkd's busy file of one board before leaving the
// file for the next run.
inline constexpr int64_t kCallerBusyWaitMs = 1000;
inline constexpr int64_t kImportBusyWaitMs = 5000;
// A board not heard from for this long is named as silent.
inline constexpr int64_t kSilentSeconds = 7 * 86400;

// After the score board was rewritten (still under its lock): a member queues
// a snapshot of `table`, the hub rebuilds and queues the league table.
void LeagueAfterScores(const ScoreTable& table);

// The hub's league top ten from the kept snapshots of the boards on its roster
// and its own top ten (entries with a score only), best first: by score, then
// board address, then name, so every run orders them alike.
std::vector<LeagueRow> BuildLeagueTopTen(const std::vector<LeagueRow>& entries);

struct ImportRequest {
  std::vector<std::string> files;  // none: every league file in the secure inbound
  std::string from;                // the session's address (binkd's *A0), "" unknown
  bool secure = false;             // binkd says the session had a password (*P is 1)
  bool secureGiven = false;        // --secure was on the command line
};
struct ImportReport {
  std::string text;  // lines ended by "\n"
  int exitCode = 0;  // 0 all taken, 1 something refused or failed, 2 no usable league
  int accepted = 0;
  int refused = 0;
};
// `dvquest --league-import`: each file checked and kept or refused (and noted),
// consumed files removed, then the hub's table rebuilt and queued (or a
// member's bulletins rewritten), and files waiting for a busy flow file queued.
ImportReport RunLeagueImport(const ImportRequest& request, int64_t now);

// `dvquest --league-status`: the boards heard from, each one's last sequence
// and time, the silent ones (also told to the system log) and the refusals of
// the last seven days. Exit code 0, 2 without a usable league.
ImportReport RunLeagueStatus(int64_t now);

// Tells the sysop's log of every board not heard from in 7 days (for a
// member: its hub); the status and the timer's scan of the inbound do.
struct LeagueConfig;
void TellSilentBoards(const LeagueConfig& config, int64_t now);

// The league table this board shows its callers: the kept table's rows, and
// whether there is a league at all.
struct LeagueView {
  bool configured = false;
  std::string league;
  std::vector<LeagueRow> rows;
};
LeagueView CurrentLeagueView();

// What `dvquest --check` says about the league (nothing without a league
// file): lines, each a "League: ..." statement, or a "WARNING: " line followed
// by its "  Fix: " line. A league problem never stops a call.
std::vector<std::string> CheckLeague();
