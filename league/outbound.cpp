#include "league/outbound.h"

#include <time.h>

#include <map>
#include <optional>
#include <vector>

#include "league/league_state.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/platform.h"

namespace {

std::string WaitDir() {
  return kLeagueWaitDir;
}
std::string OutDir() {
  return kLeagueOutDir;
}

constexpr int64_t kBusyRetryMs = 50;

// "s2-250-1-0-" of "s2-250-1-0-17.dql": what names the kind and the board.
std::string DestinationPrefix(const std::string& name) {
  size_t dash = name.rfind('-');
  return dash == std::string::npos ? "" : name.substr(0, dash + 1);
}

// The board a waiting file goes to: a snapshot to the hub, a table to the
// board its name carries.
std::optional<FtnAddress> Destination(const LeagueConfig& config, const std::string& name) {
  if (name.starts_with("s")) return config.hub;
  if (!name.starts_with("t")) return std::nullopt;
  std::string tag = DestinationPrefix(name);
  if (tag.size() < 3) return std::nullopt;
  tag = tag.substr(1, tag.size() - 2);
  int z = 0, n = 0, f = 0, p = 0;
  char end = 0;
  if (std::sscanf(tag.c_str(), "%d-%d-%d-%d%c", &z, &n, &f, &p, &end) != 4) return std::nullopt;
  return FtnAddress{z, n, f, p};
}

// The sequence number in a file's name ("...-17.dql" is 17).
uint64_t NameSequence(const std::string& name) {
  size_t dash = name.rfind('-');
  uint64_t n = 0;
  for (size_t i = dash + 1; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
    n = n * 10 + static_cast<uint64_t>(name[i] - '0');
  return n;
}

// The busy file of a board's outbound, held until the object goes.
class Busy {
 public:
  Busy(const OutboundPlace& place, int64_t waitMs) : path_(place.stem + ".bsy") {
    MakeDirectory(place.directory);
    const int64_t until = MonotonicMs() + waitMs;
    for (;;) {
      if (CreateExclusive(path_, "dvquest\n")) {
        held_ = true;
        return;
      }
      if (MonotonicMs() >= until) return;
      timespec step{0, kBusyRetryMs * 1000000};
      ::nanosleep(&step, nullptr);
    }
  }
  ~Busy() {
    if (!held_) return;
    try {
      Os().files().Remove(path_);
    } catch (const RuntimeError& e) {
      TellLeagueSysop("league: " + path_ + " cannot be removed (" + e.detail +
                        "): remove it, or binkd will not call that board");
    }
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
  bool held() const { return held_; }

 private:
  std::string path_;
  bool held_ = false;
};

// Moves one waiting file into out/, in place of the board's files there, and
// names it in the flow file; false when the flow file stayed busy.
bool Queue(const LeagueConfig& config, const FtnAddress& to, const std::string& name,
           const std::vector<std::string>& unsent, const std::string& outAbsolute,
           int64_t busyWaitMs) {
  OutboundPlace place = OutboundFor(config.outbound, config.defaultZone, to);
  Busy busy(place, busyWaitMs);
  if (!busy.held()) return false;
  FileSystem& fs = Os().files();
  // binkd passes over a flow file's line whose file is gone.
  for (const std::string& old : unsent) fs.Remove(OutDir() + "/" + old);
  RenameFile(WaitDir() + "/" + name, OutDir() + "/" + name);
  fs.Append(place.stem + ".flo", "^" + outAbsolute + "/" + name + "\n");
  return true;
}

}  // namespace

std::string LeagueFileName(char kind, const FtnAddress& board, uint64_t sequence) {
  return std::string(1, kind) + AddressFileTag(board) + "-" + std::to_string(sequence) + ".dql";
}

void WaitLeagueFiles(const std::vector<std::pair<std::string, std::string>>& files) {
  PrepareLeagueState();
  std::vector<std::pair<std::string, std::string>> paths;
  for (const auto& [name, bytes] : files) paths.emplace_back(WaitDir() + "/" + name, bytes);
  ReplaceAll(paths);
}

int FlushWaitingFiles(const LeagueConfig& config, int64_t busyWaitMs) {
  PrepareLeagueState();
  FileSystem& fs = Os().files();
  std::map<std::string, std::string> newest;  // by board and kind: the waiting file to queue
  for (const std::string& name : ListDirectory(WaitDir())) {
    std::string& kept = newest[DestinationPrefix(name)];
    if (kept.empty()) {
      kept = name;
      continue;
    }
    const bool newer = NameSequence(name) > NameSequence(kept);
    fs.Remove(WaitDir() + "/" + (newer ? kept : name));
    if (newer) kept = name;
  }
  std::map<std::string, std::vector<std::string>> unsent;
  for (const std::string& name : ListDirectory(OutDir())) unsent[DestinationPrefix(name)].push_back(name);
  const std::string outAbsolute = AbsolutePath(OutDir());
  int left = 0;
  for (const auto& [prefix, name] : newest) {
    std::optional<FtnAddress> to = Destination(config, name);
    if (!to) continue;
    if (!Queue(config, *to, name, unsent[prefix], outAbsolute, busyWaitMs)) {
      ++left;
      TellLeagueSysop("league: binkd's flow file for " + FormatFtnAddress(*to) + " is busy; " +
                      name + " waits for the next run");
    }
  }
  return left;
}
