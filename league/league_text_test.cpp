/*
 * Checks the league's parsers and formatters on literal inputs: FTN addresses, the league file and
 * its roster, both kinds of league text, and the bulletin lines. The refusal tests run tables of
 * near misses and print the input of a row that fails. kMember is the valid configuration that
 * several league file cases extend by one line, and Snapshot() is the valid snapshot whose written
 * form the strictness test damages one way at a time. A change to either base can therefore upset
 * the line numbers or search strings that depend on it.
 */
#include "league/league_text.h"

#include <gtest/gtest.h>

#include "league/address.h"
#include "league/league_bulletin.h"
#include "league/league_file.h"
#include "records/door_state.h"

namespace {

// The flag decides whether a domain may follow: "2:250/1@fidonet" parses with true and is refused
// with false. Accepted rows are compared after formatting again, which shows that the domain is
// dropped. The refusals pin that spaces are not trimmed, that leading zeros are not tolerated and
// that 32768 is already too large.
TEST(FtnAddress, ParsesOnlyWhatIsWellFormed) {
  struct Case {
    const char* text;
    bool domain;
    const char* formatted;  // nullptr: refused
  } cases[] = {
      {"2:250/1", false, "2:250/1"},
      {"2:250/1.3", false, "2:250/1.3"},
      {"1:0/0", false, "1:0/0"},
      {"2:250/1@fidonet", true, "2:250/1"},
      {"2:250/1@fidonet", false, nullptr},
      {"0:250/1", false, nullptr},
      {"2:250", false, nullptr},
      {"2:250/", false, nullptr},
      {"2:250/1.", false, nullptr},
      {"2:250/1 ", false, nullptr},
      {" 2:250/1", false, nullptr},
      {"2:32768/1", false, nullptr},
      {"2:250/000001", false, nullptr},
      {"2:0250/1", false, nullptr},
      {"2:-1/1", false, nullptr},
      {"2:250/1/2", false, nullptr},
  };
  for (const Case& c : cases) {
    std::optional<FtnAddress> a = ParseFtnAddress(c.text, c.domain);
    if (c.formatted == nullptr) {
      EXPECT_FALSE(a) << c.text;
    } else {
      // Has to be an ASSERT: the next line dereferences the address, so the test must stop when
      // there is none.
      ASSERT_TRUE(a) << c.text;
      EXPECT_EQ(FormatFtnAddress(*a), c.formatted);
    }
  }
}

// Net and node become four hexadecimal digits each, so 250 and 1 give 00fa0001, and 4096 and 65
// give 10000041. A zone other than the default one (the second argument) adds its number to the
// directory as three hexadecimal digits: 21 gives ".015". A point gets a directory named after its
// node, with its own number as an eight-digit stem. The slash after "/spool/out/" must not be
// doubled.
TEST(FtnAddress, OutboundFollowsBinkleyTermNames) {
  EXPECT_EQ(OutboundFor("/spool/out/", 2, {2, 250, 1, 0}).stem, "/spool/out/00fa0001");
  EXPECT_EQ(OutboundFor("/spool/out", 2, {2, 250, 1, 0}).directory, "/spool/out");
  OutboundPlace other = OutboundFor("/spool/out", 2, {21, 4096, 65, 0});
  EXPECT_EQ(other.directory, "/spool/out.015");
  EXPECT_EQ(other.stem, "/spool/out.015/10000041");
  OutboundPlace point = OutboundFor("/spool/out", 2, {2, 250, 1, 7});
  EXPECT_EQ(point.directory, "/spool/out/00fa0001.pnt");
  EXPECT_EQ(point.stem, "/spool/out/00fa0001.pnt/00000007");
}

const char* kMember =
    "# a member\n"
    "league = Puzzle Masters\n"
    "address = 2:250/1\n"
    "role = member\n"
    "board = Alpha BBS\n"
    "hub = 2:250/0\n"
    "outbound = /spool/out\n"
    "inbound = /spool/in\n";

TEST(LeagueFile, ReadsAMemberAndSaysEveryProblemWithItsLine) {
  std::vector<LeagueFileProblem> problems;
  LeagueConfig c = ParseLeagueFile(kMember, problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(c.league, "Puzzle Masters");
  EXPECT_EQ(c.role, LeagueRole::Member);
  EXPECT_EQ(c.hub, (FtnAddress{2, 250, 0, 0}));
  // kMember sets neither a zone nor a ceiling, so these two checks pin values the parser supplies
  // itself.
  EXPECT_EQ(c.defaultZone, 2);
  EXPECT_EQ(c.ceiling, 100000);

  struct Case {
    std::string text;
    int line;
    const char* says;
  } cases[] = {
      {std::string(kMember) + "ceiling = 1234\n", 9, "ceiling"},
      {std::string(kMember) + "league = Other\n", 9, "given twice"},
      {std::string(kMember) + "colour = red\n", 9, "unknown key"},
      {std::string(kMember) + "just words\n", 9, "key = value"},
      {std::string(kMember) + "roster = r.txt\n", 0, "hub only"},
      {"league = L\naddress = 2:250\nrole = member\nboard = B\nhub = 2:250/0\noutbound = o\n"
       "inbound = i\n",
       2, "no FTN address"},
      {"league = L\naddress = 2:250/1\nrole = boss\nboard = B\noutbound = o\ninbound = i\n", 3,
       "member or hub"},
      {"league = L\naddress = 2:250/1\nrole = hub\nboard = B\noutbound = o\ninbound = i\n", 0,
       "roster"},
      {"league = L\x01x\naddress = 2:250/1\nrole = member\nboard = B\nhub = 2:250/0\n"
       "outbound = o\ninbound = i\n",
       1, "control"},
      {"league = L\n", 0, "missing"},
  };
  for (const Case& k : cases) {
    // One vector serves all cases; emptied here, it cannot let a problem of an earlier case
    // satisfy this one.
    problems.clear();
    ParseLeagueFile(k.text, problems);
    bool found = false;
    for (const LeagueFileProblem& p : problems)
      found = found || (p.line == k.line && p.text.find(k.says) != std::string::npos);
    EXPECT_TRUE(found) << k.text;
  }
}

// The address handed in is the hub's own, which is why 2:250/0 is refused as a member. Of two
// lines with the same address the first stays: "Alpha BBS" is kept and "Again" is reported. A
// space or a tab may part address and name, and the 41 letters are one more than a name may have.
TEST(LeagueFile, RosterRefusesDoublesTheHubAndBadNames) {
  std::vector<LeagueFileProblem> problems;
  std::vector<RosterBoard> r = ParseRoster(
      "# members\n2:250/1   Alpha BBS\n2:250/2\tBeta\n2:250/1 Again\n2:250/0 Hub\n"
      "2:250 Broken\n2:250/9\n2:250/8 " + std::string(41, 'x') + "\n",
      {2, 250, 0, 0}, problems);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].board, "Alpha BBS");
  EXPECT_EQ(r[1].board, "Beta");
  std::vector<int> lines;
  for (const LeagueFileProblem& p : problems) lines.push_back(p.line);
  // Compares the whole list, so each bad line must be reported once and in file order, and the
  // comment and the two good lines not at all.
  EXPECT_EQ(lines, (std::vector<int>{4, 5, 6, 7, 8}));
}

// Both ends of the range count as plausible. Each refused score breaks one rule alone: 1500 is
// over the ceiling, 750 lies in range but is no whole number of puzzles, and -500 is below zero.
TEST(LeagueFile, PlausibleScoresAreWholePuzzlesUpToTheCeiling) {
  EXPECT_TRUE(ScorePlausible(0, 1000));
  EXPECT_TRUE(ScorePlausible(1000, 1000));
  EXPECT_FALSE(ScorePlausible(1500, 1000));
  EXPECT_FALSE(ScorePlausible(750, 1000));
  EXPECT_FALSE(ScorePlausible(-500, 1000));
}

LeagueText Snapshot() {
  LeagueText t;
  t.league = "Puzzle Masters";
  t.from = {2, 250, 1, 0};
  t.board = "Alpha BBS";
  t.sequence = 7;
  t.time = 1700000000;
  // Gives 1000 for "Caller 0", 500 for "Caller 1" and eight rows of 0 for "NO NAME", because a
  // snapshot must hold exactly ten entries. The strictness test searches for these very names and
  // scores.
  for (int i = 0; i < 10; ++i)
    t.rows.push_back({i < 2 ? 1000 - 500 * i : 0, i < 2 ? "Caller " + std::to_string(i) : "NO NAME",
                      t.from, t.board});
  return t;
}

TEST(LeagueText, WritesAndReadsBothKinds) {
  std::string why;
  std::optional<LeagueText> back = ParseLeagueText(FormatLeagueText(Snapshot()), why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->sequence, 7u);
  EXPECT_EQ(back->rows[1].name, "Caller 1");
  // An entry line carries only score and name, so the parser has to fill in the board from the
  // snapshot's own "board" line.
  EXPECT_EQ(back->rows[1].board, "Alpha BBS");

  LeagueText table;
  table.kind = LeagueTextKind::Table;
  table.league = "Puzzle Masters";
  table.from = {2, 250, 0, 0};
  table.to = {2, 250, 1, 0};
  table.sequence = 3;
  // The row's address differs from both the sender's and the receiver's, so a parser that took it
  // from the wrong line would be caught below. One row is enough, as a table may hold fewer than
  // ten.
  table.rows = {{1500, "Sam", {2, 250, 2, 0}, "Beta"}};
  back = ParseLeagueText(FormatLeagueText(table), why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(back->to, (FtnAddress{2, 250, 1, 0}));
  ASSERT_EQ(back->rows.size(), 1u);
  EXPECT_EQ(back->rows[0].address, (FtnAddress{2, 250, 2, 0}));
  EXPECT_EQ(back->rows[0].board, "Beta");
}

TEST(LeagueText, RefusesAnythingButTheExactForm) {
  const std::string good = FormatLeagueText(Snapshot());
  // Changes only the first occurrence. The text sought must be present: otherwise find gives npos
  // and replace throws, so a change of format cannot quietly turn a case into the undamaged file.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // The last line is "end" and its LF, four bytes, hence the 4 in the first cut; the second takes
  // off the LF alone.
  const std::string cases[] = {
      good.substr(0, good.size() - 4),                       // cut short before "end"
      good.substr(0, good.size() - 1),                       // no last line end
      good + "entry\t500\tLate\n",                           // something after the end
      replaced("SNAPSHOT 1", "SNAPSHOT 2"),                  // another format
      replaced("sequence\t7", "sequence\t0"),                // no sequence
      replaced("sequence\t7", "sequence\t07"),               // not plainly written
      replaced("entry\t1000\t", "entry\t-1000\t"),           // a sign
      replaced("entry\t1000\t", "entry\t99999999999\t"),     // too large
      replaced("Caller 0", "Caller\x1b[2J"),                 // a control character
      replaced("Caller 0", std::string(41, 'x')),            // too long
      replaced("Caller 0", "Caller\t0"),                     // a field too many
      replaced("entry\t0\tNO NAME\n", ""),                   // nine entries
      replaced("from\t2:250/1", "from\t2:250/1@fidonet"),    // not a bare address
      replaced("\n", "\r\n"),                                // other line ends
  };
  for (const std::string& bytes : cases) {
    // Made anew for each case, so the check that it is not empty proves that this very refusal
    // gave a reason.
    std::string why;
    EXPECT_FALSE(ParseLeagueText(bytes, why)) << bytes;
    EXPECT_FALSE(why.empty());
  }
}

TEST(LeagueBulletin, RowsFitEightyColumnsWithNamesCut) {
  programName = "Divquest";
  std::vector<LeagueRow> rows;
  // Names and boards of 40 characters are the longest the other tests let through, so these rows
  // are the widest in those two columns.
  for (int i = 0; i < 10; ++i)
    rows.push_back({5000 - 500 * i, std::string(40, 'N'), {2, 250, 1, 0}, std::string(40, 'B')});
  std::vector<std::string> lines = LeagueTopTenLines("Puzzle Masters", rows, "12-21-2026", "10:45:00");
  // Ten rows with three lines before them and one after, which puts rank 1 at index 3 and rank 10
  // at index 12.
  ASSERT_EQ(lines.size(), 14u);
  for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
  // Ranks are aligned on the right: 11 spaces before "1." and 10 before "10.", so the names start
  // in the same column.
  EXPECT_EQ(lines[3].substr(0, 15), "           1. N");
  EXPECT_EQ(lines[12].substr(0, 15), "          10. N");
  EXPECT_EQ(lines[3].substr(lines[3].size() - 4), "5000");
  EXPECT_NE(lines[1].find("Last updated on 12-21-2026 at 10:45"), std::string::npos);
  // The league bulletin stays beside the board's own: all up to the last backslash is kept and
  // only the file name changes. A bare name gives a bare name.
  EXPECT_EQ(LeagueBulletinName("C:\\BBS\\TOPTEN.BLT"), "C:\\BBS\\LEAGUE.BLT");
  EXPECT_EQ(LeagueBulletinName("Dvquest.BLT"), "LEAGUE.BLT");
}

}  // namespace
