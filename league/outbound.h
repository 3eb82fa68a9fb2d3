// Handing files to binkd: a file for a board goes into the league's out/
// directory and a "^" line naming it (send, then delete) is appended to that
// board's flow file in binkd's outbound. A flow file is touched only while this
// program holds the board's busy file (".bsy", made exclusively; binkd makes the
// same while it talks to the board). A file that would have waited too long for
// the busy file stays in wait/ and is queued by the next run that finds the
// flow file free; a newer file for the same board replaces one still waiting or
// not yet sent, so only the latest travels.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "league/league_file.h"

// A file's name for the mailer: "<kind><board's address tag>-<sequence>.dql", so
// that names differ between boards and between one board's files.
std::string LeagueFileName(char kind, const FtnAddress& board, uint64_t sequence);

// Puts each file (name, bytes) in wait/ (the board it goes to is in its name),
// all written whole with one flush; the next FlushWaitingFiles queues them.
// Under the league's lock. RuntimeError when a file cannot be written.
void WaitLeagueFiles(const std::vector<std::pair<std::string, std::string>>& files);

// Queues the newest file waiting in wait/ for each board (older ones are
// dropped) when its flow file is free within `busyWaitMs`, replacing the
// board's file in out/ that binkd has not sent yet; the number still waiting.
// Under the league's lock.
int FlushWaitingFiles(const LeagueConfig& config, int64_t busyWaitMs);
