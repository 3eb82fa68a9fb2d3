// The league top ten as the callers see it and as bulletins beside the board's
// own: a title, the date line, a rule, one line per entry (rank, name, board,
// score; names and boards cut to their columns, within 80 columns) and a rule.
// The plain bulletin is LEAGUE.BLT in the directory of the board's own plain
// bulletin; the colour one takes its name by the same rule as the board's
// (LEAGUEG.BLT).
#pragma once

#include <string>
#include <vector>

#include "league/league_text.h"

std::string LeagueBulletinName(const std::string& boardBulletin);

// The lines, pure; `rows` best first, at most ten.
std::vector<std::string> LeagueTopTenLines(const std::string& league,
                                           const std::vector<LeagueRow>& rows,
                                           const std::string& date, const std::string& time);
std::string PlainLeagueBulletin(const std::vector<std::string>& lines);
std::string ColourLeagueBulletin(const std::vector<std::string>& lines);

// The board's own plain bulletin as its score file names it (line 1), or its
// default name when there is no score file yet.
std::string BoardBulletinName();
// Writes both league bulletins for the table, dated now (the clock's date and time).
void WriteLeagueBulletins(const std::string& league, const std::vector<LeagueRow>& rows);
