#include "league/league.h"

#include <algorithm>
#include <map>

#include "league/league_bulletin.h"
#include "league/league_file.h"
#include "league/league_state.h"
#include "league/outbound.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace {

// A name from the board's own score file as the league files carry it.
std::string LeagueName(std::string name) {
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  name = TrimBlanks(TrimBlanks(name).substr(0, kLeagueNameMax));
  return name.empty() ? "NO NAME" : name;
}

std::vector<LeagueRow> OwnEntries(const LeagueConfig& config, const ScoreTable& table) {
  std::vector<LeagueRow> rows;
  for (const ScoreEntry& e : table)
    rows.push_back({e.score, LeagueName(e.name), config.address, config.board});
  return rows;
}

// The board's own top ten as its score file holds it now (none without one).
std::vector<LeagueRow> OwnEntriesFromFile(const LeagueConfig& config) {
  if (!Os().files().Exists(MakeScoreFileName())) return {};
  std::string file, bulletin;
  ScoreTable table;
  LoadScores(file, bulletin, table);
  return OwnEntries(config, table);
}

// A text from this board, numbered as the next one it sends.
LeagueText NewLeagueText(LeagueTextKind kind, const LeagueConfig& config, int64_t now) {
  LeagueText text;
  text.kind = kind;
  text.league = config.league;
  text.from = config.address;
  text.sequence = NextLeagueSequence();
  text.time = now;
  return text;
}

void SendSnapshot(const LeagueConfig& config, const ScoreTable& table, int64_t now,
                  int64_t busyWaitMs) {
  LeagueText snapshot = NewLeagueText(LeagueTextKind::Snapshot, config, now);
  snapshot.board = config.board;
  snapshot.rows = OwnEntries(config, table);
  WaitLeagueFiles({{LeagueFileName('s', config.address, snapshot.sequence),
                    FormatLeagueText(snapshot)}});
  FlushWaitingFiles(config, busyWaitMs);
}

// The hub: the league top ten built from what it keeps, kept as its own table,
// written as its bulletins and queued to every member.
void RebuildAndSend(const LeagueConfig& config, const std::vector<LeagueRow>& own, int64_t now,
                    int64_t busyWaitMs) {
  std::vector<LeagueRow> entries;
  for (const LeagueRow& r : own)
    if (r.score > 0) entries.push_back(r);
  for (const RosterBoard& board : config.roster) {
    std::optional<KeptFile> kept = ReadKept(KeptBoardPath(board.address));
    if (!kept) continue;
    for (LeagueRow r : kept->text.rows) {
      if (r.score <= 0) continue;
      r.board = board.board;  // the roster names the board, not the board itself
      entries.push_back(r);
    }
  }
  LeagueText table = NewLeagueText(LeagueTextKind::Table, config, now);
  table.to = config.address;
  table.rows = BuildLeagueTopTen(entries);
  WriteKept(KeptTablePath(), now, FormatLeagueText(table));
  WriteLeagueBulletins(config.league, table.rows);
  std::vector<std::pair<std::string, std::string>> files;
  for (const RosterBoard& board : config.roster) {
    table.to = board.address;
    files.emplace_back(LeagueFileName('t', board.address, table.sequence), FormatLeagueText(table));
  }
  WaitLeagueFiles(files);
  FlushWaitingFiles(config, busyWaitMs);
}

bool InboundName(const std::string& name) {
  std::string lower = LowerCase(name);
  size_t dot = lower.find('.');
  if (dot == 0 || dot == std::string::npos || dot > 64) return false;
  for (size_t i = 0; i < dot; ++i) {
    char c = lower[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
  }
  std::string rest = lower.substr(dot);
  if (rest == ".dql") return true;
  // binkd's name for a file that arrived while one of the same name waited: ".dql.1" ...
  if (!rest.starts_with(".dql.") || rest.size() == 5 || rest.size() > 9) return false;
  return std::all_of(rest.begin() + 5, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct PathParts {
  std::string directory, name;
};
PathParts Split(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

class Importer {
 public:
  Importer(const LeagueConfig& config, const ImportRequest& request, int64_t now)
      : config_(config), request_(request), now_(now) {
    inbound_ = AbsolutePath(config.inbound);
  }

  void File(const std::string& path) {
    PathParts parts = Split(path);
    if (!InboundName(parts.name)) return Refuse(path, "not a league file name", false);
    const bool inSecure = !inbound_.empty() && AbsolutePath(parts.directory) == inbound_;
    if (request_.secureGiven && !request_.secure)
      return Refuse(path, "the session had no password", false);
    if (!inSecure && !request_.secure)
      return Refuse(path, "not in the secure inbound " + config_.inbound, false);
    std::string bytes;
    try {
      bytes = ReadNoFollow(path, kLeagueTextMax);
    } catch (const RuntimeError& e) {
      return Refuse(path,
                    e.errorNumber == 7 ? "larger than " + std::to_string(kLeagueTextMax) + " bytes"
                                       : "cannot be read (" + e.detail + ")",
                    e.errorNumber == 7 || e.errorNumber == 75);
    }
    std::string why;
    std::optional<LeagueText> text = ParseLeagueText(bytes, why);
    if (!text) return Refuse(path, "malformed, " + why, true);
    if (text->league != config_.league)
      return Refuse(path, "from another league, \"" + text->league + "\"", true);
    if (!request_.from.empty()) {
      std::optional<FtnAddress> session = ParseFtnAddress(request_.from, true);
      if (!session || *session != text->from)
        return Refuse(path, "says it is from " + FormatFtnAddress(text->from) +
                                " but the session was with " + request_.from, true);
    }
    std::string keptPath;
    if (config_.role == LeagueRole::Hub) {
      if (text->kind != LeagueTextKind::Snapshot) return Refuse(path, "not a snapshot", true);
      if (FindOnRoster(config_, text->from) == nullptr)
        return Refuse(path, FormatFtnAddress(text->from) + " is not on the roster", true);
      keptPath = KeptBoardPath(text->from);
    } else {
      if (text->kind != LeagueTextKind::Table) return Refuse(path, "not a league table", true);
      if (text->from != config_.hub)
        return Refuse(path, "not from the hub " + FormatFtnAddress(config_.hub), true);
      if (text->to != config_.address)
        return Refuse(path, "meant for " + FormatFtnAddress(text->to), true);
      keptPath = KeptTablePath();
    }
    uint64_t last = 0;
    if (auto taken = taken_.find(keptPath); taken != taken_.end())
      last = taken->second.sequence;
    else if (std::optional<KeptFile> kept = ReadKept(keptPath))
      last = kept->text.sequence;
    if (last >= text->sequence)
      return Refuse(path,
                    "sequence " + std::to_string(text->sequence) + " is not newer than " +
                        std::to_string(last),
                    true);
    for (const LeagueRow& r : text->rows) {
      if (!ScorePlausible(r.score, config_.ceiling))
        return Refuse(path,
                      "the score " + std::to_string(r.score) + " of " + r.name +
                          " is no whole number of puzzles up to " + std::to_string(config_.ceiling),
                      true);
    }
    taken_[keptPath] = {text->sequence, KeptText(now_, bytes), text->rows};
    consumed_.push_back(path);
    ++report_.accepted;
    report_.text += "took " + path + ": " + (text->kind == LeagueTextKind::Table ? "table " : "snapshot ") +
                    std::to_string(text->sequence) + " from " + FormatFtnAddress(text->from) + "\n";
  }

  // Keeps what was taken, all written with one flush, then removes the files
  // it came in.
  ImportReport& Finish() {
    std::vector<std::pair<std::string, std::string>> writes;
    for (const auto& [keptPath, taken] : taken_) writes.emplace_back(keptPath, taken.kept);
    ReplaceAll(writes);
    for (const std::string& path : consumed_) Os().files().Remove(path);
    auto table = taken_.find(KeptTablePath());
    if (config_.role == LeagueRole::Member && table != taken_.end())
      WriteLeagueBulletins(config_.league, table->second.rows);
    return report_;
  }

 private:
  // Refused files the league owns (in its inbound) are removed: each is told once.
  void Refuse(const std::string& path, const std::string& why, bool remove) {
    ++report_.refused;
    report_.exitCode = 1;
    report_.text += "refused " + path + ": " + why + "\n";
    NoteRefusal(now_, Split(path).name, why);
    if (!remove) return;
    try {
      Os().files().Remove(path);
    } catch (const RuntimeError&) {
    }
  }

  const LeagueConfig& config_;
  const ImportRequest& request_;
  int64_t now_;
  std::string inbound_;
  ImportReport report_;
  struct Taken {
    uint64_t sequence = 0;
    std::string kept;
    std::vector<LeagueRow> rows;
  };
  std::map<std::string, Taken> taken_;  // by the kept file's path: the newest of the run
  std::vector<std::string> consumed_;
};

}  // namespace

std::vector<LeagueRow> BuildLeagueTopTen(const std::vector<LeagueRow>& entries) {
  std::vector<LeagueRow> rows = entries;
  std::sort(rows.begin(), rows.end(), [](const LeagueRow& a, const LeagueRow& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.address != b.address) return a.address < b.address;
    return a.name < b.name;
  });
  if (rows.size() > 10) rows.resize(10);
  return rows;
}

void LeagueAfterScores(const ScoreTable& table) {
  if (!LeagueConfigured()) return;
  try {
    LoadedLeague league = LoadLeague();
    if (!league.ok()) {
      TellLeagueSysop("league: " + league.problems.front() + "; run dvquest --check");
      return;
    }
    std::unique_ptr<FileLock> lock = LockLeague();
    const int64_t now = UnixSeconds();
    if (league.config.role == LeagueRole::Member)
      SendSnapshot(league.config, table, now, kCallerBusyWaitMs);
    else
      RebuildAndSend(league.config, OwnEntries(league.config, table), now, kCallerBusyWaitMs);
  } catch (const RuntimeError& e) {
    TellLeagueSysop("league: the scores could not be sent (" + e.detail +
                    "); the next score sends them again");
  }
}

ImportReport RunLeagueImport(const ImportRequest& request, int64_t now) {
  ImportReport failed;
  failed.exitCode = 2;
  LoadedLeague league = LoadLeague();
  if (!league.ok()) {
    for (const std::string& p : league.problems) failed.text += p + "\n";
    failed.text += "Correct the league file; dvquest --check says what it would do.\n";
    return failed;
  }
  const LeagueConfig& config = league.config;
  try {
    std::unique_ptr<FileLock> lock = LockLeague();
    Importer importer(config, request, now);
    if (request.files.empty()) {
      for (const std::string& name : ListDirectory(config.inbound))
        if (InboundName(name)) importer.File(config.inbound + "/" + name);
    } else {
      for (const std::string& file : request.files) importer.File(file);
    }
    ImportReport report = importer.Finish();
    if (config.role == LeagueRole::Hub && report.accepted > 0)
      RebuildAndSend(config, OwnEntriesFromFile(config), now, kImportBusyWaitMs);
    int waiting = FlushWaitingFiles(config, kImportBusyWaitMs);
    if (request.files.empty()) TellSilentBoards(config, now);
    if (waiting > 0)
      report.text += std::to_string(waiting) + " file(s) wait for a busy flow file\n";
    return report;
  } catch (const RuntimeError& e) {
    failed.exitCode = 1;
    failed.text += "league: " + e.detail + (e.logNote.empty() ? "" : " (" + e.logNote + ")") + "\n";
    TellLeagueSysop("league: the import failed (" + e.detail + ")");
    return failed;
  }
}

LeagueView CurrentLeagueView() {
  LeagueView view;
  if (!LeagueConfigured()) return view;
  view.configured = true;
  LoadedLeague league = LoadLeague();
  view.league = league.config.league;
  if (std::optional<KeptFile> kept = ReadKept(KeptTablePath())) view.rows = kept->text.rows;
  return view;
}
