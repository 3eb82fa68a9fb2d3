// Any bytes as a file binkd hands the league (a snapshot or a table), and as a
// league file and roster: either refused with a reason, or a file that, written
// back as the league writes it, reads again as the very same bytes; every name
// it holds is one the league takes (1 to 40 characters, no control character).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "league/league_file.h"
#include "league/league_text.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  if (std::optional<LeagueText> text = ParseLeagueText(bytes, why)) {
    Check(why.empty());
    Check(FormatLeagueText(*text) == bytes);
    Check(LeagueNameOk(text->league));
    Check(text->rows.size() <= 10);
    for (const LeagueRow& r : text->rows) Check(LeagueNameOk(r.name) && LeagueNameOk(r.board));
  } else {
    Check(!why.empty());
  }
  std::vector<LeagueFileProblem> problems;
  LeagueConfig config = ParseLeagueFile(bytes, problems);
  if (problems.empty()) Check(LeagueNameOk(config.league) && LeagueNameOk(config.board));
  problems.clear();
  for (const RosterBoard& b : ParseRoster(bytes, config.address, problems)) Check(LeagueNameOk(b.board));
  return 0;
}
