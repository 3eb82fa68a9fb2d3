/*
 * Writes and reads the two texts that travel between boards, a snapshot and a table. Both have a
 * head line, tab-separated header fields in a fixed order, the entries and a closing "end".
 * FormatLeagueText writes without checking; ParseLeagueText takes the lines through a Reader in
 * the same order and gives up at the first that does not fit, so a change to one needs the same
 * change in the other. Lines end in a bare LF, as a CR would stay in the line and spoil the match.
 */
#include "league/league_text.h"

#include "league/league_file.h"

namespace {

constexpr const char* kSnapshotHead = "DVQUEST LEAGUE SNAPSHOT 1";
constexpr const char* kTableHead = "DVQUEST LEAGUE TABLE 1";

// Empty parts are kept, so n separators give n + 1 parts and parts[0] exists even for an empty
// line.
std::vector<std::string> Split(const std::string& line, char by) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = line.find(by, start);
    parts.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// Signs, blanks and leading zeros are refused, so "0" passes and "007" does not; `out` is written
// only on success.
template <typename Int>
bool Decimal(const std::string& text, Int& out, size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits || (text.size() > 1 && text[0] == '0')) return false;
  Int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = static_cast<Int>(value * 10 + (c - '0'));
  }
  out = value;
  return true;
}

// Reads the lines in order; each step takes one line of the named field.
class Reader {
 public:
  explicit Reader(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  // The number of values has to match exactly, so a tab inside a name makes the line fail. A line
  // that does not fit is not consumed.
  bool Field(const char* name, size_t values, std::vector<std::string>& out) {
    if (at_ >= lines_.size()) return false;
    std::vector<std::string> parts = Split(lines_[at_], '\t');
    if (parts[0] != name || parts.size() != values + 1) return false;
    ++at_;
    out.assign(parts.begin() + 1, parts.end());
    return true;
  }
  // Looks without taking the line; the tab keeps a longer word with the same start from matching.
  bool Next(const char* name) const {
    return at_ < lines_.size() && lines_[at_].starts_with(std::string(name) + "\t");
  }
  bool AtLine(const std::string& text) {
    if (at_ >= lines_.size() || lines_[at_] != text) return false;
    ++at_;
    return true;
  }
  bool Done() const { return at_ == lines_.size(); }
  size_t Line() const { return at_ + 1; }

 private:
  std::vector<std::string> lines_;
  size_t at_ = 0;
};

}  // namespace

// A snapshot's entries leave out address and board, as its header gives them once for all rows.
std::string FormatLeagueText(const LeagueText& t) {
  const bool table = t.kind == LeagueTextKind::Table;
  std::string out = std::string(table ? kTableHead : kSnapshotHead) + "\n";
  out += "league\t" + t.league + "\n";
  out += "from\t" + FormatFtnAddress(t.from) + "\n";
  if (table)
    out += "to\t" + FormatFtnAddress(t.to) + "\n";
  else
    out += "board\t" + t.board + "\n";
  out += "sequence\t" + std::to_string(t.sequence) + "\n";
  out += "time\t" + std::to_string(t.time) + "\n";
  for (const LeagueRow& r : t.rows) {
    if (table)
      out += "row\t" + std::to_string(r.score) + "\t" + FormatFtnAddress(r.address) + "\t" +
             r.board + "\t" + r.name + "\n";
    else
      out += "entry\t" + std::to_string(r.score) + "\t" + r.name + "\n";
  }
  return out + "end\n";
}

std::optional<LeagueText> ParseLeagueText(const std::string& bytes, std::string& why) {
  if (bytes.empty() || bytes.back() != '\n') {
    why = "the file is cut short";
    return std::nullopt;
  }
  // The last line end is dropped first; otherwise the split would add an empty line after "end"
  // and Done would be false.
  std::vector<std::string> lines = Split(bytes.substr(0, bytes.size() - 1), '\n');
  Reader in(lines);
  LeagueText t;
  auto fail = [&](const std::string& what) {
    why = "line " + std::to_string(in.Line()) + ": " + what;
    return std::nullopt;
  };
  if (in.AtLine(kTableHead))
    t.kind = LeagueTextKind::Table;
  else if (!in.AtLine(kSnapshotHead))
    return fail("not a league file of this door");
  const bool table = t.kind == LeagueTextKind::Table;
  std::vector<std::string> v;
  if (!in.Field("league", 1, v) || !LeagueNameOk(v[0])) return fail("no league name");
  t.league = v[0];
  std::optional<FtnAddress> address;
  if (!in.Field("from", 1, v) || !(address = ParseFtnAddress(v[0])))
    return fail("no sender's address");
  t.from = *address;
  if (table) {
    if (!in.Field("to", 1, v) || !(address = ParseFtnAddress(v[0])))
      return fail("no receiver's address");
    t.to = *address;
  } else {
    if (!in.Field("board", 1, v) || !LeagueNameOk(v[0]))
      return fail("no board name, or one too long or with control characters");
    t.board = v[0];
  }
  if (!in.Field("sequence", 1, v) || !Decimal(v[0], t.sequence, 18) || t.sequence == 0)
    return fail("no sequence number");
  if (!in.Field("time", 1, v) || !Decimal(v[0], t.time, 18)) return fail("no time");
  while (in.Next(table ? "row" : "entry")) {
    // Tested before the line is taken, so a tenth entry passes and an eleventh fails.
    if (t.rows.size() == 10) return fail("more than ten entries");
    LeagueRow r;
    if (!in.Field(table ? "row" : "entry", table ? 4 : 2, v)) return fail("a malformed entry");
    uint32_t score = 0;
    if (!Decimal(v[0], score, 10) || score > 2147483647u) return fail("a malformed score");
    r.score = static_cast<int32_t>(score);
    if (table) {
      if (!(address = ParseFtnAddress(v[1]))) return fail("an entry's board address");
      r.address = *address;
      r.board = v[2];
      if (!LeagueNameOk(r.board)) return fail("an entry's board name is too long or has controls");
    } else {
      // Filled in from the header, so rows of both kinds carry an address and a board.
      r.address = t.from;
      r.board = t.board;
    }
    r.name = v.back();
    if (!LeagueNameOk(r.name)) return fail("a name too long or with control characters");
    t.rows.push_back(r);
  }
  // Together with the limit in the loop this means exactly ten; a table may hold 0 to 10.
  if (!table && t.rows.size() != 10) return fail("a snapshot holds ten entries");
  if (!in.AtLine("end") || !in.Done()) return fail("the file does not end where it should");
  return t;
}
