// The files boards send each other, as text: a member's snapshot of its top
// ten, and the hub's league table for one member. Every line is "field", a tab,
// its values (tab-separated), ended by LF; the first line says what the file is
// and the last is "end", so a file cut short never parses:
//
//   DVQUEST LEAGUE SNAPSHOT 1        DVQUEST LEAGUE TABLE 1
//   league  <name>                   league  <name>
//   from    <address>                from    <hub's address>
//   board   <board name>             to      <member's address>
//   sequence <n>                     sequence <n>
//   time    <seconds since 1970>     time    <seconds since 1970>
//   entry   <score> <name>   x 10    row     <score> <address> <board> <name>  x 0..10
//   end                              end
//
// Sequence numbers only rise from one file of a sender to the next; times are
// only shown, never compared (the boards' clocks may disagree).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "league/address.h"

// No file of the league is larger.
inline constexpr int64_t kLeagueTextMax = 8192;

enum class LeagueTextKind { Snapshot, Table };

struct LeagueRow {
  int32_t score = 0;
  std::string name;
  FtnAddress address;  // the board the entry was made on
  std::string board;
};

struct LeagueText {
  LeagueTextKind kind = LeagueTextKind::Snapshot;
  std::string league;
  FtnAddress from;
  FtnAddress to;        // table
  std::string board;    // snapshot
  uint64_t sequence = 0;
  int64_t time = 0;
  std::vector<LeagueRow> rows;  // a snapshot's ten entries (address and board its own)
};

std::string FormatLeagueText(const LeagueText& text);
// The file strictly as FormatLeagueText writes it (names checked with
// LeagueNameOk, a snapshot's "NO NAME" entries included), else nothing and
// `why` says what is wrong.
std::optional<LeagueText> ParseLeagueText(const std::string& bytes, std::string& why);
