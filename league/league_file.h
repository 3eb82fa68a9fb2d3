// The league file (kLeagueFileName, in the door's directory): without it the
// door has no league and nothing of this folder touches a file. "key = value"
// lines, "#" starts a comment line, blank lines are ignored:
//
//   league       the league's name (every board of it spells it the same)
//   address      this board's FTN address, zone:net/node[.point]
//   role         member or hub
//   board        this board's name as the league shows it
//   hub          (member) the hub's address
//   roster       (hub) the roster file: one member a line, its address, blanks,
//                its board name; "#" comment lines
//   outbound     binkd's outbound directory of its default zone
//   default-zone the zone of that directory (this board's zone when left out)
//   inbound      binkd's secure inbound (where password-protected sessions put files)
//   ceiling      the highest score believed (a multiple of 500; 100000 when left out)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "league/address.h"

inline constexpr const char* kLeagueFileName = "dvquest-league.conf";
// Board and league names are at most this long, in every file of the league.
inline constexpr size_t kLeagueNameMax = 40;
inline constexpr int32_t kPointsPerPuzzle = 500;

enum class LeagueRole { Member, Hub };

struct RosterBoard {
  FtnAddress address;
  std::string board;
};

struct LeagueConfig {
  std::string league;
  FtnAddress address;
  LeagueRole role = LeagueRole::Member;
  std::string board;
  FtnAddress hub;                    // member
  std::string rosterFile;            // hub
  std::vector<RosterBoard> roster;   // hub, read from rosterFile
  std::string outbound;
  int defaultZone = 0;
  std::string inbound;
  int32_t ceiling = 100000;
};

struct LeagueFileProblem {
  int line = 0;  // 0: the file as a whole
  std::string text;
};

// Reads a league file's text strictly: every problem, each with its line.
// Pure; the roster is not read (LoadLeague does).
LeagueConfig ParseLeagueFile(const std::string& text, std::vector<LeagueFileProblem>& problems);
// A roster's text: boards in file order; problems as above (a member twice, a
// bad address, a name too long or with control characters, the hub itself).
std::vector<RosterBoard> ParseRoster(const std::string& text, const FtnAddress& hub,
                                     std::vector<LeagueFileProblem>& problems);

// True when `name` may stand in a league file: 1..kLeagueNameMax characters,
// no control character (0..31, 127).
bool LeagueNameOk(const std::string& name);
// A score the league believes: a whole number of solved puzzles, 0..ceiling.
bool ScorePlausible(int32_t score, int32_t ceiling);

// Whether this door has a league at all: its league file is there.
bool LeagueConfigured();

// The league file and the hub's roster read and checked. Problems are said in
// full ("dvquest-league.conf line 3: ..."); a missing roster is one.
struct LoadedLeague {
  LeagueConfig config;
  std::vector<std::string> problems;
  bool ok() const { return problems.empty(); }
};
LoadedLeague LoadLeague();

// The roster's entry for an address, or nullptr.
const RosterBoard* FindOnRoster(const LeagueConfig& config, const FtnAddress& address);
