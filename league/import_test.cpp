#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "league/league.h"
#include "league/league_file.h"
#include "league/league_state.h"
#include "league/outbound.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kNow = 1800000000;

const FtnAddress kHub{2, 250, 0, 0};
const FtnAddress kAlpha{2, 250, 1, 0};

LeagueText SnapshotOf(const FtnAddress& from, uint64_t sequence, std::vector<LeagueRow> rows) {
  LeagueText t;
  t.league = "Puzzle Masters";
  t.from = from;
  t.board = "Self-named";
  t.sequence = sequence;
  t.time = kNow - 3600;  // clocks disagree: never compared
  rows.resize(10, LeagueRow{0, "NO NAME", from, t.board});
  t.rows = rows;
  return t;
}

class LeagueTest : public DoorTest {
 protected:
  LeagueTest() {
    shortName = "Dvquest";
    programName = "Divquest";
    fs::create_directories(dir.path() / "outbound");
    fs::create_directories(dir.path() / "inbound");
  }

  void BeHub(const std::string& extra = "") {
    dir.Write(kLeagueFileName,
              "league = Puzzle Masters\naddress = 2:250/0\nrole = hub\nboard = Hub BBS\n"
              "roster = roster.txt\noutbound = outbound\ninbound = inbound\nceiling = 20000\n" +
                  extra);
    dir.Write("roster.txt", "2:250/1 Alpha BBS\n2:250/2 Beta BBS\n");
  }
  void BeMember() {
    dir.Write(kLeagueFileName,
              "league = Puzzle Masters\naddress = 2:250/1\nrole = member\nboard = Alpha BBS\n"
              "hub = 2:250/0\noutbound = outbound\ninbound = inbound\n");
  }

  // A file arriving in the secure inbound; its path.
  std::string Arrive(const std::string& name, const std::string& bytes) {
    return dir.Write("inbound/" + name, bytes).string();
  }

  ImportReport Import(std::vector<std::string> files, std::string from = "",
                      int secure = -1) {
    ImportRequest r;
    r.files = std::move(files);
    r.from = std::move(from);
    r.secureGiven = secure >= 0;
    r.secure = secure == 1;
    return RunLeagueImport(r, kNow);
  }

  // Everything the league keeps and queues, to see that a refusal changed none of it.
  std::string StateNow() {
    std::string all;
    for (const char* p : {"dvquest-league/boards/2-250-1-0", "dvquest-league/table",
                          "dvquest-league/sequence", "outbound/00fa0001.flo",
                          "outbound/00fa0002.flo", "LEAGUE.BLT"})
      all += std::string(p) + ":" + dir.Read(p) + "\n";
    return all;
  }
};

TEST_F(LeagueTest, HubKeepsTheLatestSnapshotAndQueuesTheTableToEveryMember) {
  BeHub();
  dir.Write("Dvquest.BUL", "Dvquest.BLT\r\n1500,Hub Caller\r\n" + std::string() +
                               "0,NO NAME\r\n0,NO NAME\r\n0,NO NAME\r\n0,NO NAME\r\n0,NO NAME\r\n"
                               "0,NO NAME\r\n0,NO NAME\r\n0,NO NAME\r\n0,NO NAME\r\n");
  std::string first = Arrive("s2-250-1-0-1.dql",
                             FormatLeagueText(SnapshotOf(kAlpha, 1, {{2000, "Ann", kAlpha, ""},
                                                                     {1000, "Bob", kAlpha, ""}})));
  ImportReport r = Import({first}, "2:250/1@fidonet", 1);
  EXPECT_EQ(r.exitCode, 0) << r.text;
  EXPECT_FALSE(fs::exists(first));  // consumed

  std::string why;
  std::optional<KeptFile> table = ReadKept(KeptTablePath());
  ASSERT_TRUE(table);
  ASSERT_EQ(table->text.rows.size(), 3u);
  EXPECT_EQ(table->text.rows[0].name, "Ann");
  EXPECT_EQ(table->text.rows[0].board, "Alpha BBS");  // the roster's name, not the board's own
  EXPECT_EQ(table->text.rows[1].name, "Hub Caller");
  EXPECT_EQ(table->text.rows[1].board, "Hub BBS");
  const std::string out = AbsolutePath("dvquest-league/out");
  EXPECT_EQ(dir.Read("outbound/00fa0001.flo"), "^" + out + "/t2-250-1-0-1.dql\n");
  EXPECT_EQ(dir.Read("outbound/00fa0002.flo"), "^" + out + "/t2-250-2-0-1.dql\n");
  EXPECT_NE(dir.Read("LEAGUE.BLT").find("Ann"), std::string::npos);
  EXPECT_NE(dir.Read("LEAGUEG.BLT").find("\x1b[1;31;40m"), std::string::npos);

  // The next snapshot replaces the board's entries; the unsent table is replaced too.
  std::string second = Arrive("s2-250-1-0-1.dql.1",  // binkd's name beside a file still there
                              FormatLeagueText(SnapshotOf(kAlpha, 2, {{500, "Cy", kAlpha, ""}})));
  r = Import({}, "", -1);  // the timer's scan of the inbound
  EXPECT_EQ(r.exitCode, 0) << r.text;
  EXPECT_FALSE(fs::exists(second));
  table = ReadKept(KeptTablePath());
  ASSERT_EQ(table->text.rows.size(), 2u);
  EXPECT_EQ(table->text.rows[1].name, "Cy");
  EXPECT_FALSE(fs::exists("dvquest-league/out/t2-250-1-0-1.dql"));
  EXPECT_TRUE(fs::exists("dvquest-league/out/t2-250-1-0-2.dql"));
}

TEST_F(LeagueTest, EveryDefendedCaseIsRefusedNotedAndChangesNothing) {
  BeHub();
  ASSERT_EQ(Import({Arrive("s2-250-1-0-5.dql",
                           FormatLeagueText(SnapshotOf(kAlpha, 5, {{1000, "Ann", kAlpha, ""}})))},
                   "2:250/1", 1)
                .exitCode,
            0);
  const std::string before = StateNow();
  auto snapshot = [](const FtnAddress& from, uint64_t seq, int32_t score, std::string name) {
    return FormatLeagueText(SnapshotOf(from, seq, {{score, std::move(name), from, ""}}));
  };
  std::string good = snapshot(kAlpha, 6, 1500, "Ann");
  std::string other = good;
  other.replace(other.find("Puzzle Masters"), 14, "Other League");
  fs::create_directories("elsewhere");
  dir.Write("elsewhere/s2-250-1-0-6.dql", good);
  fs::create_symlink(dir.path() / "elsewhere/s2-250-1-0-6.dql", "inbound/s2-250-1-0-7.dql");

  struct Case {
    const char* what;
    std::string name;   // in the inbound; "" when `path` names the file
    std::string bytes;
    std::string path;
    std::string from;
    int secure;
    const char* says;
    bool removed;
  } cases[] = {
      {"oversized", "a.dql", good + std::string(9000, '#'), "", "2:250/1", 1, "larger than", true},
      {"truncated", "a.dql", good.substr(0, good.size() / 2), "", "2:250/1", 1, "malformed", true},
      {"malformed", "a.dql", "hello\n", "", "2:250/1", 1, "malformed", true},
      {"another league", "a.dql", other, "", "2:250/1", 1, "another league", true},
      {"posing as another", "a.dql", good, "", "2:250/2@fidonet", 1, "session was with", true},
      {"not on the roster", "a.dql", snapshot({2, 250, 9, 0}, 1, 500, "Eve"), "", "", 1,
       "not on the roster", true},
      {"a replay", "a.dql", snapshot(kAlpha, 5, 1000, "Ann"), "", "2:250/1", 1, "not newer", true},
      {"an older one", "a.dql", snapshot(kAlpha, 4, 1000, "Ann"), "", "", -1, "not newer", true},
      {"not whole puzzles", "a.dql", snapshot(kAlpha, 6, 750, "Ann"), "", "", 1, "whole number",
       true},
      {"above the ceiling", "a.dql", snapshot(kAlpha, 6, 20500, "Ann"), "", "", 1,
       "whole number", true},
      {"a control character", "a.dql", snapshot(kAlpha, 6, 500, "A\x1b[2Jn"), "", "", 1,
       "malformed", true},
      {"an over-long name", "a.dql", snapshot(kAlpha, 6, 500, std::string(41, 'A')), "", "", 1,
       "malformed", true},
      {"a table sent to the hub", "a.dql",
       [] {
         LeagueText t = SnapshotOf(kAlpha, 6, {});
         t.kind = LeagueTextKind::Table;
         t.to = kHub;
         t.rows.clear();
         return FormatLeagueText(t);
       }(),
       "", "", 1, "not a snapshot", true},
      {"a name not the league's", "x;rm -rf.dql", good, "", "", 1, "not a league file name",
       false},
      {"a link planted in the inbound", "", "", "inbound/s2-250-1-0-7.dql", "", -1,
       "cannot be read", true},
      {"outside the secure inbound", "", "", "elsewhere/s2-250-1-0-6.dql", "", -1,
       "not in the secure inbound", false},
      {"a climb out of the inbound", "", "", "inbound/../elsewhere/s2-250-1-0-6.dql", "", -1,
       "not in the secure inbound", false},
      {"a session without a password", "b.dql", good, "", "2:250/1", 0, "no password", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = c.name.empty() ? c.path : Arrive(c.name, c.bytes);
    fake.toldSysop.clear();
    ImportReport r = Import({path}, c.from, c.secure);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.refused, 1);
    EXPECT_NE(r.text.find(c.says), std::string::npos) << r.text;
    EXPECT_EQ(StateNow(), before);
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), !c.removed);
    ASSERT_EQ(fake.toldSysop.size(), 1u);  // told once
    EXPECT_NE(fake.toldSysop[0].find(c.says), std::string::npos);
    if (!c.removed && !c.name.empty()) fs::remove(path);
  }
  std::vector<Refusal> noted = RefusalsSince(kNow);
  EXPECT_EQ(noted.size(), std::size(cases));
  EXPECT_EQ(noted.back().why, "the session had no password");
  ImportReport status = RunLeagueStatus(kNow);
  EXPECT_NE(status.text.find("2:250/1        Alpha BBS                sequence 5"),
            std::string::npos) << status.text;
  EXPECT_NE(status.text.find("2:250/2        Beta BBS                 never heard from: silent"),
            std::string::npos);
  EXPECT_NE(status.text.find("x;rm -rf.dql: not a league file name"), std::string::npos);
  // The timer's scan names the silent board in the sysop's log: Beta, never
  // heard from. A week on, Alpha is silent too, and the refusals are old.
  fake.toldSysop.clear();
  Import({}, "", -1);
  ASSERT_EQ(fake.toldSysop.size(), 1u);
  EXPECT_NE(fake.toldSysop[0].find("2:250/2 (Beta BBS) not heard from in 7 days"), std::string::npos);
  fake.toldSysop.clear();
  status = RunLeagueStatus(kNow + 8 * 86400);
  EXPECT_EQ(fake.toldSysop.size(), 2u);
  EXPECT_NE(status.text.find("silent for 7 days"), std::string::npos);
  EXPECT_NE(status.text.find("Refusals in the last 7 days:\n  none"), std::string::npos);
}

TEST_F(LeagueTest, MemberKeepsOnlyTheHubsNewerTablesForItself) {
  BeMember();
  LeagueText t;
  t.kind = LeagueTextKind::Table;
  t.league = "Puzzle Masters";
  t.from = kHub;
  t.to = kAlpha;
  t.sequence = 3;
  t.rows = {{2500, "Zed", {2, 250, 2, 0}, "Beta BBS"}, {500, "Ann", kAlpha, "Alpha BBS"}};
  EXPECT_EQ(Import({Arrive("t2-250-1-0-3.dql", FormatLeagueText(t))}, "2:250/0", 1).exitCode, 0);
  ASSERT_TRUE(ReadKept(KeptTablePath()));
  EXPECT_NE(dir.Read("LEAGUE.BLT").find("Zed"), std::string::npos);
  const std::string kept = dir.Read("dvquest-league/table");

  LeagueText forged = t;
  forged.from = {2, 250, 2, 0};
  forged.sequence = 4;
  LeagueText elsewhere = t;
  elsewhere.to = {2, 250, 2, 0};
  elsewhere.sequence = 4;
  LeagueText stale = t;
  stale.sequence = 2;
  for (const LeagueText& bad : {forged, elsewhere, stale}) {
    ImportReport r = Import({Arrive("t.dql", FormatLeagueText(bad))}, "", 1);
    EXPECT_EQ(r.refused, 1) << r.text;
  }
  EXPECT_EQ(dir.Read("dvquest-league/table"), kept);
  EXPECT_NE(RunLeagueStatus(kNow).text.find("sequence 3"), std::string::npos);
}

TEST_F(LeagueTest, MemberSendsASnapshotAfterEveryScoreAndWaitsOutABusyFlowFile) {
  BeMember();
  SetScoresWrittenHandler(LeagueAfterScores);
  caller.userName = "ann smith";
  EnterScore(1500);
  const std::string out = AbsolutePath("dvquest-league/out");
  EXPECT_EQ(dir.Read("outbound/00fa0000.flo"), "^" + out + "/s2-250-1-0-1.dql\n");
  std::string why;
  std::optional<LeagueText> sent = ParseLeagueText(dir.Read("dvquest-league/out/s2-250-1-0-1.dql"), why);
  ASSERT_TRUE(sent) << why;
  EXPECT_EQ(sent->rows[0].name, "Ann Smith");
  EXPECT_EQ(sent->rows[0].score, 1500);
  EXPECT_EQ(sent->board, "Alpha BBS");

  // binkd (or another program) holds the hub's busy file: the flow file is left alone.
  dir.Write("outbound/00fa0000.bsy", "binkd\n");
  EnterScore(2000);
  EXPECT_EQ(dir.Read("outbound/00fa0000.flo"), "^" + out + "/s2-250-1-0-1.dql\n");
  EXPECT_TRUE(fs::exists("dvquest-league/wait/s2-250-1-0-2.dql"));
  EXPECT_EQ(fake.toldSysop.size(), 1u);
  caller.userName = "bob";
  EnterScore(1000);  // a newer snapshot replaces the waiting one
  EXPECT_FALSE(fs::exists("dvquest-league/wait/s2-250-1-0-2.dql"));

  fs::remove("outbound/00fa0000.bsy");
  EXPECT_EQ(Import({}).exitCode, 0);  // the timer's run queues what waited
  EXPECT_EQ(dir.Read("outbound/00fa0000.flo"),
            "^" + out + "/s2-250-1-0-1.dql\n^" + out + "/s2-250-1-0-3.dql\n");
  EXPECT_FALSE(fs::exists("dvquest-league/out/s2-250-1-0-1.dql"));  // only the latest travels
  EXPECT_FALSE(fs::exists("outbound/00fa0000.bsy"));
  EXPECT_TRUE(fs::is_empty("dvquest-league/wait"));
}

TEST_F(LeagueTest, WithoutALeagueFileNothingIsWritten) {
  SetScoresWrittenHandler(LeagueAfterScores);
  caller.userName = "ann";
  EnterScore(500);
  EXPECT_FALSE(fs::exists(kLeagueStateDir));
  EXPECT_FALSE(fs::exists("LEAGUE.BLT"));
  EXPECT_TRUE(fake.toldSysop.empty());
  EXPECT_FALSE(CurrentLeagueView().configured);
  EXPECT_TRUE(CheckLeague().empty());
  EXPECT_EQ(Import({}).exitCode, 2);
}

TEST_F(LeagueTest, CheckSaysWhatTheLeagueWouldDoAndWhatIsWrong) {
  BeHub();
  std::vector<std::string> lines = CheckLeague();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("is the hub of 2 member(s)"), std::string::npos);
  fs::remove_all("inbound");
  dir.Write("roster.txt", "2:250/1 Alpha\nnonsense\n");
  std::string all;
  for (const std::string& l : CheckLeague()) all += l + "\n";
  EXPECT_NE(all.find("WARNING: League: roster.txt line 2: \"nonsense\" is no FTN address"),
            std::string::npos) << all;
  BeHub("colour = red\n");
  dir.Write("roster.txt", "2:250/1 Alpha\n");
  all.clear();
  for (const std::string& l : CheckLeague()) all += l + "\n";
  EXPECT_NE(all.find("line 9: unknown key"), std::string::npos) << all;
  BeHub();
  all.clear();
  for (const std::string& l : CheckLeague()) all += l + "\n";
  EXPECT_NE(all.find("WARNING: League: binkd's secure inbound inbound is not there."),
            std::string::npos) << all;
  fs::rename(kLeagueFileName, "DVQUEST-LEAGUE.CONF");  // no league, and the sysop is told why
  EXPECT_FALSE(LeagueConfigured());
  lines = CheckLeague();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "WARNING: League: DVQUEST-LEAGUE.CONF is not read: the league file's name is "
            "dvquest-league.conf, in lower case.");
  fs::remove("DVQUEST-LEAGUE.CONF");
  EXPECT_TRUE(CheckLeague().empty());
}

}  // namespace
