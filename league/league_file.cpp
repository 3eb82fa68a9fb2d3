/*
 * Reads the league's settings and the hub's roster from text into a LeagueConfig, gathering
 * problems instead of stopping at the first. LoadLeague has ParseLeagueFile check the league file
 * and, for a hub, goes on to the roster, since the role, the roster's path and the hub's own
 * address come out of the first step. The config is filled in as far as possible even when
 * problems were found, so a caller has to look at ok() before relying on it.
 */
#include "league/league_file.h"

#include <set>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace {

constexpr int64_t kLeagueFileMax = 64 * 1024;
constexpr int64_t kRosterMax = 1024 * 1024;

// Nine digits at most keep std::stoi within range (999999999 is below 2147483647), and an empty
// text is refused because the conversion would throw. Callers therefore test this before they
// convert.
bool AllDigits(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Splits on line ends (LF, CR LF) keeping empty lines, so line numbers hold.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line end still counts, while a line end at the very end adds no empty
    // line: "a\n\nb" gives three lines, "a\n" one.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool CommentOrBlank(const std::string& line) {
  std::string trimmed = TrimBlanks(line);
  while (!trimmed.empty() && trimmed.front() == '\t') trimmed.erase(0, 1);
  return trimmed.empty() || trimmed.front() == '#';
}

}  // namespace

// The characters are taken as unsigned so that those above 127 pass instead of looking negative.
// Tabs and line ends count as control characters, which keeps a name within one field of the
// tab-separated league texts.
bool LeagueNameOk(const std::string& name) {
  if (name.empty() || name.size() > kLeagueNameMax) return false;
  for (unsigned char c : name)
    if (c < 32 || c == 127) return false;
  return TrimBlanks(name) == name;
}

// With a ceiling of 100000, 0 and 1500 pass, 1250 is no whole number of puzzles and 100500 is too
// high.
bool ScorePlausible(int32_t score, int32_t ceiling) {
  return score >= 0 && score % kPointsPerPuzzle == 0 && score <= ceiling;
}

LeagueConfig ParseLeagueFile(const std::string& text, std::vector<LeagueFileProblem>& problems) {
  LeagueConfig config;
  std::set<std::string> seen;
  std::string role, hub, address, ceiling, zone;
  std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i + 1);
    const std::string& line = lines[i];
    if (CommentOrBlank(line)) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      problems.push_back({number, "not a \"key = value\" line"});
      continue;
    }
    std::string key = LowerCase(TrimBlanks(line.substr(0, eq)));
    std::string value = TrimBlanks(line.substr(eq + 1));
    // A key is noted before its value is checked, so a refused value is not also reported as
    // missing below. On a repeat the first value stands.
    if (!seen.insert(key).second) {
      problems.push_back({number, "\"" + key + "\" given twice"});
      continue;
    }
    if (key == "league" || key == "board") {
      if (!LeagueNameOk(value))
        problems.push_back({number, key + " must be 1 to 40 characters, no control characters"});
      (key == "league" ? config.league : config.board) = value;
    } else if (key == "address" || key == "hub") {
      std::optional<FtnAddress> parsed = ParseFtnAddress(value);
      if (!parsed)
        problems.push_back({number, key + " \"" + value + "\" is no FTN address (zone:net/node)"});
      else
        (key == "address" ? config.address : config.hub) = *parsed;
      (key == "address" ? address : hub) = value;
    } else if (key == "role") {
      role = LowerCase(value);
      if (role == "hub")
        config.role = LeagueRole::Hub;
      else if (role != "member")
        problems.push_back({number, "role must be member or hub"});
    } else if (key == "roster") {
      config.rosterFile = value;
    } else if (key == "outbound") {
      config.outbound = value;
    } else if (key == "inbound") {
      config.inbound = value;
    } else if (key == "default-zone") {
      zone = value;
      if (!AllDigits(value) || std::stoi(value) < 1 || std::stoi(value) > 32767)
        problems.push_back({number, "default-zone must be a zone number, 1 to 32767"});
      else
        config.defaultZone = std::stoi(value);
    } else if (key == "ceiling") {
      ceiling = value;
      // Zero is a multiple of 500 too, but would leave 0 as the only believable score, so it is
      // refused separately.
      if (!AllDigits(value) || std::stol(value) % kPointsPerPuzzle != 0 ||
          std::stol(value) == 0)
        problems.push_back({number, "ceiling must be a multiple of 500, up to 999999500"});
      else
        config.ceiling = static_cast<int32_t>(std::stol(value));
    } else {
      problems.push_back({number, "unknown key \"" + key + "\""});
    }
  }
  for (const char* key : {"league", "address", "role", "board", "outbound", "inbound"}) {
    if (!seen.count(key)) problems.push_back({0, std::string("\"") + key + "\" is missing"});
  }
  // Member is also the default, so the role line must have been seen before the lack of a hub is
  // held against the file.
  if (config.role == LeagueRole::Member && seen.count("role")) {
    if (!seen.count("hub")) problems.push_back({0, "a member needs \"hub\", the hub's address"});
    if (seen.count("roster")) problems.push_back({0, "\"roster\" is for the hub only"});
  }
  if (config.role == LeagueRole::Hub) {
    if (!seen.count("roster")) problems.push_back({0, "the hub needs \"roster\", its members' file"});
    if (seen.count("hub")) problems.push_back({0, "\"hub\" is for a member only"});
  }
  // Filled in after the loop because the address line may stand anywhere in the file; 0 means that
  // no usable zone was given.
  if (config.defaultZone == 0) config.defaultZone = config.address.zone;
  return config;
}

std::vector<RosterBoard> ParseRoster(const std::string& text, const FtnAddress& hub,
                                     std::vector<LeagueFileProblem>& problems) {
  std::vector<RosterBoard> roster;
  std::set<FtnAddress> seen;
  std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i + 1);
    if (CommentOrBlank(lines[i])) continue;
    std::string line = TrimBlanks(lines[i]);
    // A line without a gap leaves the board name empty, which LeagueNameOk then refuses.
    size_t gap = line.find_first_of(" \t");
    std::string address = line.substr(0, gap);
    std::string board = gap == std::string::npos ? "" : line.substr(gap + 1);
    while (!board.empty() && (board.front() == ' ' || board.front() == '\t')) board.erase(0, 1);
    // The address enters `seen` only once the name has passed, so a line refused for its name does
    // not turn a later good line for the same address into a duplicate.
    std::optional<FtnAddress> parsed = ParseFtnAddress(address);
    if (!parsed) {
      problems.push_back({number, "\"" + address + "\" is no FTN address"});
    } else if (!LeagueNameOk(board)) {
      problems.push_back({number, "the board name must be 1 to 40 characters, no controls"});
    } else if (*parsed == hub) {
      problems.push_back({number, "the hub itself is no member"});
    } else if (!seen.insert(*parsed).second) {
      problems.push_back({number, address + " is listed twice"});
    } else {
      roster.push_back({*parsed, board});
    }
  }
  return roster;
}

bool LeagueConfigured() {
  // The name exactly, as LoadLeague reads it: a look at one entry, cheap
  // enough for every screen that asks, so a file the sysop adds is seen at once.
  return EntryExists(kLeagueFileName);
}

LoadedLeague LoadLeague() {
  LoadedLeague out;
  auto say = [&](const std::string& file, const std::vector<LeagueFileProblem>& problems) {
    for (const LeagueFileProblem& p : problems)
      out.problems.push_back(file + (p.line ? " line " + std::to_string(p.line) : "") + ": " +
                             p.text);
  };
  std::vector<LeagueFileProblem> problems;
  try {
    out.config = ParseLeagueFile(ReadNoFollow(kLeagueFileName, kLeagueFileMax), problems);
  } catch (const RuntimeError& e) {
    out.problems.push_back(std::string(kLeagueFileName) + " cannot be read (" + e.detail + ")");
    return out;
  }
  say(kLeagueFileName, problems);
  if (out.config.role != LeagueRole::Hub || out.config.rosterFile.empty()) return out;
  // The league file's problems are already in `out`; left here they would be said again under the
  // roster's name.
  problems.clear();
  try {
    out.config.roster =
        ParseRoster(ReadNoFollow(out.config.rosterFile, kRosterMax), out.config.address, problems);
  } catch (const RuntimeError& e) {
    out.problems.push_back("the roster " + out.config.rosterFile + " cannot be read (" + e.detail +
                           ")");
    return out;
  }
  say(out.config.rosterFile, problems);
  return out;
}

// The pointer leads into config.roster, so it is good only while that config lives and its roster
// stays unchanged.
const RosterBoard* FindOnRoster(const LeagueConfig& config, const FtnAddress& address) {
  for (const RosterBoard& b : config.roster)
    if (b.address == address) return &b;
  return nullptr;
}
