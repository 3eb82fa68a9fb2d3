/*
 * Keeps what the league remembers between runs as files under one directory: the sequence number,
 * the kept snapshots and table, and the log of refusals. WriteKept puts a line with the time of
 * receipt before a file's bytes, and ReadKept takes that line off and parses the rest again. The
 * functions that change files do not take the lock themselves, so the caller holds the one from
 * LockLeague around them.
 */
#include "league/league_state.h"

#include <cstdio>

#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace {

std::string State(const std::string& name) {
  return std::string(kLeagueStateDir) + "/" + name;
}

// The refusal log is cut back to its newer half past this size.
constexpr int64_t kRefusalLogMax = 256 * 1024;

LeagueTeller teller = nullptr;

}  // namespace

void SetLeagueTeller(LeagueTeller t) {
  teller = t;
}

void TellLeagueSysop(const std::string& line) {
  if (teller != nullptr)
    teller(line);
  else
    Os().TellSysop(line);
}

void PrepareLeagueState() {
  MakeDirectory(kLeagueStateDir);
  for (const char* sub : {"boards", "wait", "out"}) MakeDirectory(State(sub));
}

std::unique_ptr<FileLock> LockLeague() {
  // The lock file lies in the state directory, so that has to exist first.
  PrepareLeagueState();
  return Os().files().LockExclusive(State("lock"), {});
}

uint64_t NextLeagueSequence() {
  uint64_t last = 0;
  FileSystem& fs = Os().files();
  if (fs.Exists(State("sequence"))) {
    std::string text = TrimBlanks(ReadNoFollow(State("sequence"), 64));
    for (char c : text) {
      if (c < '0' || c > '9') break;
      last = last * 10 + static_cast<uint64_t>(c - '0');
    }
  }
  // Stored before it is returned, so a run that fails later leaves a gap instead of using a number
  // twice. A missing file gives 1.
  fs.Replace(State("sequence"), std::to_string(last + 1) + "\n");
  return last + 1;
}

std::string KeptBoardPath(const FtnAddress& board) {
  return State("boards/" + AddressFileTag(board));
}

std::string KeptTablePath() {
  return State("table");
}

std::optional<KeptFile> ReadKept(const std::string& path) {
  std::string bytes;
  try {
    if (!Os().files().Exists(path)) return std::nullopt;
    // The 64 extra bytes leave room for the line with the time of receipt before a text of full
    // size.
    bytes = ReadNoFollow(path, kLeagueTextMax + 64);
  } catch (const RuntimeError&) {
    return std::nullopt;
  }
  size_t end = bytes.find('\n');
  if (end == std::string::npos || !bytes.starts_with("received\t")) return std::nullopt;
  KeptFile kept;
  for (char c : bytes.substr(9, end - 9)) {
    if (c < '0' || c > '9') return std::nullopt;
    kept.received = kept.received * 10 + (c - '0');
  }
  std::string why;
  std::optional<LeagueText> text = ParseLeagueText(bytes.substr(end + 1), why);
  if (!text) return std::nullopt;
  kept.text = *text;
  return kept;
}

std::string KeptText(int64_t received, const std::string& bytes) {
  return "received\t" + std::to_string(received) + "\n" + bytes;
}

void WriteKept(const std::string& path, int64_t received, const std::string& bytes) {
  Os().files().Replace(path, KeptText(received, bytes));
}

void NoteRefusal(int64_t now, const std::string& file, const std::string& why) {
  std::string name = file;
  // RefusalsSince splits on tabs and line ends, so neither may stay in the name.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  TellLeagueSysop("league: refused " + name + ": " + why);
  try {
    PrepareLeagueState();
    FileSystem& fs = Os().files();
    const std::string log = State("refusals");
    if (fs.Exists(log) && fs.Size(log) > kRefusalLogMax) {
      std::string old = ReadNoFollow(log, 2 * kRefusalLogMax);
      // The cut falls on the first line end from the middle on, so the kept half starts with a
      // whole line; if there is none, the log is emptied.
      size_t cut = old.find('\n', old.size() / 2);
      fs.Replace(log, cut == std::string::npos ? "" : old.substr(cut + 1));
    }
    fs.Append(log, std::to_string(now) + "\t" + name + "\t" + why + "\n");
  } catch (const RuntimeError& e) {
    TellLeagueSysop("league: the refusal log cannot be written (" + e.detail + ")");
  }
}

std::vector<Refusal> RefusalsSince(int64_t since) {
  std::vector<Refusal> out;
  const std::string log = State("refusals");
  std::string bytes;
  try {
    if (!Os().files().Exists(log)) return out;
    bytes = ReadNoFollow(log, 2 * kRefusalLogMax);
  } catch (const RuntimeError&) {
    return out;
  }
  for (const std::string& line : SplitTextLines(bytes).lines) {
    // With no first tab, b is npos as well, so one test covers both.
    size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    Refusal r;
    try {
      r.time = std::stoll(line.substr(0, a));
    } catch (...) {
      continue;
    }
    if (r.time < since) continue;
    r.file = line.substr(a + 1, b - a - 1);
    r.why = line.substr(b + 1);
    out.push_back(r);
  }
  return out;
}

std::string UtcText(int64_t seconds) {
  // Days since 1970 to the civil date (proleptic Gregorian).
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  // Whole days were rounded down, so the rest is 0 to 86399 before 1970 too: -1 gives day -1 and
  // 86399 seconds.
  int64_t rest = seconds - days * 86400;
  // Counting now starts at 1 March of year 0, which puts the leap day at the end of a year; an era
  // is 400 years of 146097 days. Day 0 becomes 719468: era 4, day 135080 in it, year 369, day 306,
  // so mp is 10 and the result is 1 January 1970.
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t doe = days - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t day = doy - (153 * mp + 2) / 5 + 1;
  int64_t month = mp < 10 ? mp + 3 : mp - 9;
  int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char buf[128];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld UTC",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest % 3600 / 60));
  return buf;
}
