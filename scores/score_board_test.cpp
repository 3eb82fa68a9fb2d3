/*
 * Checks the score board through the files it leaves, from a first use to twenty processes
 * entering scores at once. Tests that start from known scores write Dvquest.BUL with WriteScores,
 * enter a score through Record and compare the results with ExpectFiles. That helper builds its
 * expected texts with the same functions the score board uses, so FirstUse and
 * LongNamesAndNegativeScores compare those functions' output with texts spelled out by hand. The
 * remaining tests cover odd input files, bulletin paths, errors and the lock.
 */
#include "scores/score_board.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "door/error_report.h"
#include "platform/clock.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "tests/test_support.h"

namespace {

const std::string kEsc = "\x1b";

// Uses the same JoinTextLines as LoadScores does for a new file, so expected texts get the same
// line ends.
std::string Lines(const std::vector<std::string>& lines) {
  return JoinTextLines(lines);
}

std::string Blanks(size_t n) {
  return std::string(n, ' ');
}

// GoogleTest builds the fixture anew for each test, so each one starts from these names and this
// clock.
class ScoreBoardTest : public DoorTest {
 protected:
  ScoreBoardTest() {
    shortName = "Dvquest";
    programName = "Divquest";
    // ExpectFiles spells this moment out as 06-15-1994 and 21:07:33, so the two must be changed
    // together.
    fake.clock_.Set(1994, 6, 15, 21, 7, 33);
  }

  // Goes to EnterScore and not RecordScore, so a RuntimeError reaches the test itself and not the
  // error report.
  int Record(const std::string& userName, int32_t score) {
    caller.userName = userName;
    return EnterScore(score);
  }

  // A score file with these entries (score, name), the rest 0 and NO NAME.
  void WriteScores(const std::vector<ScoreEntry>& entries,
                   const std::string& bulletin = "Dvquest.BLT") {
    std::vector<std::string> lines{bulletin};
    for (const ScoreEntry& e : entries) lines.push_back(std::to_string(e.score) + "," + e.name);
    // Fills up to the eleven lines LoadScores needs, and would cut a list of more than ten
    // entries. The numbers here have no blanks around them, unlike those ScoreFileText writes;
    // both forms can be read.
    lines.resize(11, "0,NO NAME");
    dir.Write("Dvquest.BUL", Lines(lines));
  }

  ScoreTable TableOf(std::vector<ScoreEntry> entries) {
    ScoreTable t;
    // The list was taken by value, so it can be padded here. The filler equals what LoadScores
    // makes of a "0,NO NAME" line.
    entries.resize(10, ScoreEntry{0, "NO NAME"});
    for (size_t i = 0; i < 10; ++i) t[i] = entries[i];
    return t;
  }

  // The three files hold exactly this table, dated now.
  void ExpectFiles(const ScoreTable& table, const std::string& plain = "Dvquest.BLT",
                   const std::string& colour = "DvquestG.BLT") {
    EXPECT_EQ(dir.Read("Dvquest.BUL"), ScoreFileText(plain, table));
    EXPECT_EQ(dir.Read(plain), PlainBulletinText(table, "06-15-1994", "21:07:33"));
    EXPECT_EQ(dir.Read(colour), ColourBulletinText(table, "06-15-1994", "21:07:33"));
  }
};

// The three files of a first use, byte for byte.
TEST_F(ScoreBoardTest, FirstUse) {
  // No score file exists yet: LoadScores makes one with ten zero entries, and 500 then beats the
  // first of them.
  Record("JOHN SMITH", 500);

  std::vector<std::string> scoreFile{"Dvquest.BLT", " 500 ,John Smith"};
  // The untouched entries also change form: the new file had "0,NO NAME", but after the rewrite
  // the number has a blank on each side.
  scoreFile.resize(11, " 0 ,NO NAME");
  EXPECT_EQ(dir.Read("Dvquest.BUL"), Lines(scoreFile));

  // The indents are (80 - 23) / 2 = 28 for the title and (80 - 35) / 2 = 22 for the date line. In
  // the entry, 10 blanks, 14 characters of text and 32 blanks make the 56 columns before the score
  // field.
  std::vector<std::string> plain{
      Blanks(28) + "Divquest Top Ten Scores", Blanks(22) + "Last updated on 06-15-1994 at 21:07",
      std::string(79, '='), Blanks(10) + " 1. John Smith" + Blanks(32) + "       500"};
  for (char i = '2'; i <= '9'; ++i)
    plain.push_back(Blanks(10) + " " + i + ". NO NAME" + Blanks(35) + "         0");
  // Entry 10 has a wider number, so it starts one column further left: 9 + 12 + 35 is again 56.
  plain.push_back(Blanks(9) + " 10. NO NAME" + Blanks(35) + "         0");
  plain.push_back(std::string(79, '='));
  EXPECT_EQ(dir.Read("Dvquest.BLT"), Lines(plain));

  std::string rule = "\x1b[1;33;40m" + std::string(79, '\xCD');
  // Cursor moves take the place of the blanks here. The 35 in the first entry is 60 - (14 + 11);
  // the 38 in the others is 60 - (11 + 11).
  std::vector<std::string> colour{
      "\x1b[1;37;40m\x1b[28CDivquest Top Ten Scores",
      "\x1b[1;32;40m\x1b[22CLast updated on 06-15-1994 at 21:07", rule,
      "\x1b[1;31;40m\x1b[11C 1. John Smith\x1b[1;31;40m\x1b[35C       500"};
  for (char i = '2'; i <= '9'; ++i) {
    std::string line = "\x1b[1;36;40m\x1b[11C  . NO NAME\x1b[1;36;40m\x1b[38C         0";
    // Finds the blank right before the dot and puts the digit there, which turns "  . NO NAME"
    // into " 2. NO NAME".
    line[line.find(" .")] = i;
    colour.push_back(line);
  }
  colour.push_back("\x1b[1;36;40m\x1b[10C 10. NO NAME\x1b[1;36;40m\x1b[38C         0");
  colour.push_back(rule);
  EXPECT_EQ(dir.Read("DvquestG.BLT"), Lines(colour));

  EXPECT_EQ(scoreFileName, "Dvquest.BUL");
  EXPECT_EQ(bulletinName, "Dvquest.BLT");
}

// A name that reaches column 57 puts its score on a line of its own; negative
// scores and a gap that the name has used up are written as computed.
TEST_F(ScoreBoardTest, LongNamesAndNegativeScores) {
  std::string name45(45, 'x');  // " 1. " + 45 = 49 characters: cols 11..59
  std::string name42(42, 'y');  // " 2. " + 42 = 46 characters: cols 11..56
  // The scores are out of order on purpose of the layout alone: the text builders print the table
  // as it stands and do not sort.
  ScoreTable t = TableOf({{-500, name45}, {2147483647, name42}, {INT32_MIN, "Z"}});
  std::vector<std::string> plain =
      SplitTextLines(PlainBulletinText(t, "01-02-2003", "04:05:06")).lines;
  // One line more than the usual fourteen, because the first entry takes two: 10 + 49 = 59 columns
  // are past 56.
  ASSERT_EQ(plain.size(), 15u);
  EXPECT_EQ(plain[3], Blanks(10) + " 1. " + name45);
  EXPECT_EQ(plain[4], Blanks(56) + "      -500");
  EXPECT_EQ(plain[5], Blanks(10) + " 2. " + name42 + "2147483647");
  // The lowest 32-bit score has eleven characters with its sign, so it gets the "%" and runs one
  // column over the field.
  EXPECT_EQ(plain[6], Blanks(10) + " 3. Z" + Blanks(41) + "%-2147483648");

  std::vector<std::string> colour =
      SplitTextLines(ColourBulletinText(t, "01-02-2003", "04:05:06")).lines;
  // Still fourteen lines: the colour bulletin keeps name and score on one line however long the
  // name is.
  ASSERT_EQ(colour.size(), 14u);
  // The gap is 60 - (49 + 11) = 0 here and 60 - (46 + 11) = 3 in the next entry.
  EXPECT_EQ(colour[3], kEsc + "[1;31;40m" + kEsc + "[11C 1. " + name45 + kEsc + "[1;31;40m" + kEsc +
                           "[0C      -500");
  EXPECT_EQ(colour[4], kEsc + "[1;36;40m" + kEsc + "[11C 2. " + name42 + kEsc + "[1;36;40m" + kEsc +
                           "[3C2147483647");
  EXPECT_EQ(colour[1], kEsc + "[1;32;40m" + kEsc + "[22CLast updated on 01-02-2003 at 04:05");

  std::string name60(60, 'w');
  // Empty date and time will do, since only the first entry's line is looked at.
  colour = SplitTextLines(ColourBulletinText(TableOf({{1, name60}}), "", "")).lines;
  EXPECT_EQ(colour[3], kEsc + "[1;31;40m" + kEsc + "[11C 1. " + name60 + kEsc + "[1;31;40m" + kEsc +
                           "[-15C         1");
}

// A caller's name longer than an entry keeps is cut as it is entered, and the
// same caller calling again finds that entry as his own.
TEST_F(ScoreBoardTest, ALongNameIsCutAndStillTheCallersOwn) {
  caller.userName = std::string(200, 'Q');
  EnterScore(100);
  // The second call has to match the 200-letter name with the 66 letters read back from the file.
  // Without that match the same name would take entry 2 as well.
  EnterScore(300);
  const std::string cut = "Q" + std::string(kLongestScoreName - 1, 'q');
  EXPECT_EQ(scoreTable[0].name, cut);
  EXPECT_EQ(scoreTable[0].score, 300);
  EXPECT_EQ(scoreTable[1].name, "NO NAME");
  EXPECT_NE(dir.Read("Dvquest.BUL").find("," + cut + "\r\n"), std::string::npos);
}

struct EntryCase {
  const char* what;
  const char* userName;
  int32_t score;
  // The list afterwards: letters of the entries below, "*" the caller's new entry.
  const char* order;
  // The name in its written form; empty in the cases that have no "*" in their order.
  const char* enteredAs;
};

TEST_F(ScoreBoardTest, EnteringAScore) {
  // The letters stand for entries, not ranks: J is the caller's own old entry and sits fourth,
  // between C and D. Read as "ABCJDEFGHI" the scores fall from 5000 to 10.
  const std::map<char, ScoreEntry> people{{'A', {5000, "Alice Able"}}, {'B', {1000, "Bob Baker"}},
                                          {'C', {800, "Carol Cole"}},  {'J', {500, "John Smith"}},
                                          {'D', {400, "Dave Dunn"}},   {'E', {300, "Eve Egan"}},
                                          {'F', {200, "Fay Fox"}},     {'G', {100, "Gus Gray"}},
                                          {'H', {50, "Hal Hunt"}},     {'I', {10, "Ida Irwin"}}};
  const EntryCase cases[] = {
      {"an improved score moves up; the old entry goes", "JOHN SMITH", 1500, "A*BCDEFGHI",
       "John Smith"},
      {"a lower score changes nothing", "JOHN SMITH", 300, "ABCJDEFGHI", ""},
      {"the same score changes nothing", "john smith", 500, "ABCJDEFGHI", ""},
      {"another case of the name is the same caller", "john smith", 600, "ABC*DEFGHI",
       "John Smith"},
      {"a tie goes after the entry it ties", "KEN KING", 800, "ABC*JDEFGH", "Ken King"},
      {"between entries 9 and 10 replaces entry 10", "KEN KING", 20, "ABCJDEFGH*", "Ken King"},
      {"not beating entry 10", "KEN KING", 10, "ABCJDEFGHI", ""},
      {"score 0", "KEN KING", 0, "ABCJDEFGHI", ""},
      {"a name with a comma", "SMITH, JOHN", 450, "ABCJ*DEFGH", "Smith, John"},
  };
  auto listOf = [&](const std::string& order, const ScoreEntry& entered) {
    std::vector<ScoreEntry> list;
    // The "*" takes the entry passed in and the letters are looked up. An order without "*"
    // ignores `entered`, so an empty one can be passed.
    for (char c : order) list.push_back(c == '*' ? entered : people.at(c));
    return list;
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Written again for each case, so that no case sees the entry of the one before.
    WriteScores(listOf("ABCJDEFGHI", {}));
    const size_t place = std::string(c.order).find('*');
    // The position of "*" counts from 0 and the returned place from 1, so "ABC*JDEFGH" expects 4.
    // Without a "*" the score was not entered and 0 is expected.
    EXPECT_EQ(Record(c.userName, c.score), place == std::string::npos ? 0 : place + 1);
    ExpectFiles(TableOf(listOf(c.order, {c.score, c.enteredAs})));
  }
}

TEST_F(ScoreBoardTest, CommaNameReadBackWhole) {
  Record("SMITH, JOHN JR., ESQ", 700);
  // If the name were cut at its first or last comma when read, this call would not find it and the
  // list would hold the caller twice.
  Record("SMITH, JOHN JR., ESQ", 900);  // found again by its whole name
  ExpectFiles(TableOf({{900, "Smith, John Jr., Esq"}}));
  EXPECT_EQ(SplitTextLines(dir.Read("Dvquest.BUL")).lines[1], " 900 ,Smith, John Jr., Esq");
}

// Nothing changes, but the bulletins are dated anew.
TEST_F(ScoreBoardTest, ALowerScoreRenewsTheDate) {
  WriteScores({{1000, "John Smith"}});
  Record("JOHN SMITH", 500);
  // The clock moves on, so ExpectFiles with its fixed date cannot be used from here; the lines are
  // checked one by one.
  fake.clock_.Set(1994, 6, 16, 8, 1, 0);
  Record("JOHN SMITH", 500);
  std::vector<std::string> plain = SplitTextLines(dir.Read("Dvquest.BLT")).lines;
  EXPECT_EQ(plain[1], Blanks(22) + "Last updated on 06-16-1994 at 08:01");
  // The score is still 1000: the rewrite renewed the date but left the better entry alone.
  EXPECT_EQ(plain[3], Blanks(10) + " 1. John Smith" + Blanks(32) + "      1000");
  EXPECT_EQ(SplitTextLines(dir.Read("DvquestG.BLT")).lines[1],
            kEsc + "[1;32;40m" + kEsc + "[22CLast updated on 06-16-1994 at 08:01");
}

TEST(ColourBulletinName, Table) {
  // Covers each branch: a dot after exactly eight characters (SCORESXX.BLT), a dot elsewhere, and
  // no dot with fewer than eight characters or with eight and more. The paths with BBS.DIR and
  // bbs.d show that a dot in a directory is not taken for the file's own.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\BBS\\TOPTEN.BLT", "C:\\BBS\\TOPTENG.BLT"},
      {"SCORESXX.BLT", "SCORESXG.BLT"},
      {"SCORES", "SCORESG"},
      {"Dvquest.BLT", "DvquestG.BLT"},
      {"SEVENCH", "SEVENCHG"},
      {"EIGHTCHR", "EIGHTCHG"},
      {"LONGERNAME", "LONGERNG"},
      {"LONGERNAME.BLT", "LONGERNAMEG.BLT"},
      {"A.B.C", "AG.B.C"},
      {"C:\\BBS.DIR\\SCORES", "C:\\BBS.DIR\\SCORESG"},
      {"/srv/bbs.d/top", "/srv/bbs.d/topG"},
  };
  for (const auto& [plain, colour] : cases) EXPECT_EQ(ColourBulletinName(plain), colour) << plain;
}

// The bulletins go where line 1 of the score file says.
TEST_F(ScoreBoardTest, BulletinNamedInTheScoreFile) {
  std::filesystem::create_directories(dir.path() / "drive_c" / "BBS");
  // Gives drive C: a directory inside the test's own, so the DOS path in the first case ends up
  // under drive_c.
  fake.env["DOOR_DRIVE_C"] = (dir.path() / "drive_c").string();
  const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
      {"C:\\BBS\\TOPTEN.BLT", {"drive_c/BBS/TOPTEN.BLT", "drive_c/BBS/TOPTENG.BLT"}},
      {"SCORESXX.BLT", {"SCORESXX.BLT", "SCORESXG.BLT"}},
      {"SCORES", {"SCORES", "SCORESG"}},
  };
  for (const auto& [line1, files] : cases) {
    SCOPED_TRACE(line1);
    WriteScores({{100, "Ann Arch"}}, line1);
    Record("BO BELL", 50);
    ScoreTable t = TableOf({{100, "Ann Arch"}, {50, "Bo Bell"}});
    EXPECT_EQ(dir.Read("Dvquest.BUL"), ScoreFileText(line1, t));
    EXPECT_EQ(dir.Read(files.first), PlainBulletinText(t, "06-15-1994", "21:07:33"));
    EXPECT_EQ(dir.Read(files.second), ColourBulletinText(t, "06-15-1994", "21:07:33"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Dvquest.BLT"));
}

TEST_F(ScoreBoardTest, ATrailingBlankInTheBulletinNameStillRenewsTheBbssBulletin) {
  // Old content under the name without the blank shows whether that very file is replaced.
  dir.Write("Dvquest.BLT", "stale");
  WriteScores({{100, "Ann Arch"}}, "Dvquest.BLT ");
  Record("BO BELL", 50);
  ScoreTable t = TableOf({{100, "Ann Arch"}, {50, "Bo Bell"}});
  EXPECT_EQ(dir.Read("Dvquest.BLT"), PlainBulletinText(t, "06-15-1994", "21:07:33"));
  EXPECT_EQ(dir.Read("DvquestG.BLT"), ColourBulletinText(t, "06-15-1994", "21:07:33"));
  // ColourBulletinName keeps the blank at the end ("DvquestG.BLT "), so both names reach the file
  // system with it, and neither may become a file of its own.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Dvquest.BLT "));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "DvquestG.BLT "));
  EXPECT_EQ(dir.Read("Dvquest.BUL"), ScoreFileText("Dvquest.BLT ", t));  // the line as it stood
}

TEST_F(ScoreBoardTest, LoadingShortMissingAndOddFiles) {
  std::vector<std::string> fresh{"Dvquest.BLT"};
  fresh.resize(11, "0,NO NAME");
  std::string file, bulletin;
  ScoreTable table;

  // Missing, or under 10 bytes: made anew with the defaults.
  for (const char* damaged : {"", "Dvquest.B", "missing"}) {
    SCOPED_TRACE(damaged);
    // "missing" is a marker and not content: it removes the file. The other two are written as
    // they are, and "Dvquest.B" has nine bytes, one under the limit.
    if (std::string(damaged) == "missing")
      std::filesystem::remove(dir.path() / "Dvquest.BUL");
    else
      dir.Write("Dvquest.BUL", damaged);
    try {
      LoadScores(file, bulletin, table);
    } catch (const RuntimeError& e) {
      // Shows the error number and detail, which an exception that left the test would not.
      FAIL() << e.errorNumber << " " << e.detail;
    }
    EXPECT_EQ(dir.Read("Dvquest.BUL"), Lines(fresh));
    EXPECT_EQ(file, "Dvquest.BUL");
    EXPECT_EQ(bulletin, "Dvquest.BLT");
    EXPECT_EQ(table[0].score, 0);
    EXPECT_EQ(table[9].name, "NO NAME");
  }

  // Ten bytes or more but fewer than eleven lines: input past end.
  dir.Write("Dvquest.BUL", "Dvquest.BLT\r\n 5 ,Ann\r\n");
  try {
    // The file has more than ten bytes, so it is not made anew, but two lines are too few for the
    // name and ten entries.
    LoadScores(file, bulletin, table);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.errorNumber, 62);
  }

  // Lines without a comma keep what the table held; extra lines are ignored;
  // LF line ends and either number form are read.
  table = ScoreTable{};
  // The third entry's line below is "no comma", so this value must still be there after the load.
  table[2] = {77, "Kept"};
  // Removed first because the next file has the same name in capitals, and only that one is to be
  // found.
  std::filesystem::remove(dir.path() / "Dvquest.BUL");
  dir.Write("DVQUEST.BUL",
            "X.BLT\n 1500 ,John Smith\n1500,Ann, Arch\nno comma\n 12.5,a\n13.5 ,b\n -3 ,c\n"
            "abc,d\n1 5 0 0,e\n1E3,f\n4294967297,g\nmore\n");
  LoadScores(file, bulletin, table);
  EXPECT_EQ(bulletin, "X.BLT");
  // Halves go to the even number, so 12.5 gives 12 and 13.5 gives 14. "abc" has no digits and
  // gives 0, and 4294967297 is one more than 32 bits can count, which leaves 1.
  const ScoreEntry expected[] = {{1500, "John Smith"},
                                 {1500, "Ann, Arch"},
                                 {77, "Kept"},
                                 {12, "a"},
                                 {14, "b"},
                                 {-3, "c"},
                                 {0, "d"},
                                 {1500, "e"},
                                 {1000, "f"},
                                 {1, "g"}};
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(table[i].score, expected[i].score) << i;
    EXPECT_EQ(table[i].name, expected[i].name) << i;
  }
}

// A bad path in line 1 fails before the score file is touched.
TEST_F(ScoreBoardTest, BadBulletinPath) {
  // The directory NOWHERE was never made, so writing the plain bulletin fails.
  WriteScores({{100, "Ann Arch"}}, "NOWHERE\\TOPTEN.BLT");
  std::string before = dir.Read("Dvquest.BUL");
  try {
    Record("BO BELL", 50);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.errorNumber, 76);
  }
  // Holds because WriteScoreFiles writes the bulletin before the score file; in another order the
  // new entry would be in the file already.
  EXPECT_EQ(dir.Read("Dvquest.BUL"), before);
}

// The "-" command's entry: a damaged score file goes to the error report.
TEST_F(ScoreBoardTest, RecordScoreReportsRunTimeErrors) {
  dir.Write("Dvquest.BUL", "Dvquest.BLT\r\n 5 ,Ann\r\n");
  caller.userName = "BO BELL";
  try {
    RecordScore(500);
    ADD_FAILURE() << "the program went on";
  } catch (const ProgramEnd& end) {
    // The error report ends the program by throwing ProgramEnd here, which lets the test look at
    // the exit code and go on.
    EXPECT_EQ(end.exitCode, 0);
  }
  EXPECT_EQ(dir.Read("LINTEL.ERR"), ErrorLogLine(62, 0, DateText(), TimeText()) + "\r\n");
  // The load threw before anything was written, so the damaged file is unchanged and no bulletin
  // was made.
  EXPECT_EQ(dir.Read("Dvquest.BUL"), "Dvquest.BLT\r\n 5 ,Ann\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Dvquest.BLT"));
}

// A lock that another process holds for ever: after ten seconds the error
// report names it, and the score files stay as they were.
TEST_F(ScoreBoardTest, ScoreLockHeldElsewhereIsReportedAfterTenSeconds) {
  // Eleven complete lines, so the lock is the only thing in the way of the entry.
  const std::string scores = "Dvquest.BLT\r\n 700 ,Ann\r\n" + [] {
    std::string rest;
    for (int i = 0; i < 9; ++i) rest += "0,NO NAME\r\n";
    return rest;
  }();
  dir.Write("Dvquest.BUL", scores);
  int other = ::open((dir.path() / "Dvquest.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // A flock lock belongs to the opened file and not to the process, so this separate opening shuts
  // out the test's own process as another node would.
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  caller.userName = "BO BELL";
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ExitCodeOf([] { RecordScore(900); }), 0);
  auto waited = std::chrono::steady_clock::now() - started;
  // Measured in real time, with a tenth of a second allowed below the ten and two seconds above.
  EXPECT_GE(waited, std::chrono::milliseconds(9900));
  EXPECT_LT(waited, std::chrono::seconds(12));
  EXPECT_EQ(dir.Read("LINTEL.ERR"), ErrorLogLine(70, 0, DateText(), TimeText()) +
                                        " Dvquest.LCK held by another process\r\n");
  EXPECT_EQ(dir.Read("Dvquest.BUL"), scores);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Dvquest.BLT"));
  ::close(other);
}

// Twenty nodes entering scores at the same moment: none of the ten best is lost
// and every file is whole.
TEST_F(ScoreBoardTest, TwentyNodesAtOnce) {
  // The pipe is a starting gate: nothing is ever written to it, and a read returns only when its
  // last write end is closed.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> nodes;
  for (int n = 0; n < 20; ++n) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // Each child closes its own copy of the write end first; one left open would keep the reads
    // waiting after the parent has closed its own.
    if (pid == 0) {
      ::close(gate[1]);
      char c;
      while (::read(gate[0], &c, 1) > 0) {
      }
      int code = 0;
      // An exception must not leave the child's block, or the child would go on as a second test
      // run. It becomes exit code 1, which the parent checks.
      try {
        new FakePlatform;  // this node's own platform, never torn down
        shortName = "Dvquest";
        programName = "Divquest";
        caller.userName = "CALLER " + std::string(1, static_cast<char>('A' + n));
        // 7 and 20 share no factor, so the twenty nodes get twenty different scores from 100 to
        // 2000: n = 1 gets 800 and n = 17 gets 2000.
        EnterScore(100 * ((n * 7) % 20 + 1));
      } catch (...) {
        code = 1;
      }
      ::_exit(code);
    }
    nodes.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);  // all nodes go at once
  // The files are read only after every node has ended, so no rewrite is under way.
  for (pid_t pid : nodes) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::vector<ScoreEntry> best;
  for (int score = 2000; score > 1000; score -= 100) {
    // Searches for the node that had this score; the search ends because each score belongs to one
    // node. For 2000 it stops at n = 17, "Caller R".
    int n = 0;
    while (100 * ((n * 7) % 20 + 1) != score) ++n;
    best.push_back({score, "Caller " + std::string(1, static_cast<char>('A' + n))});
  }
  ScoreTable t = TableOf(best);
  EXPECT_EQ(dir.Read("Dvquest.BUL"), ScoreFileText("Dvquest.BLT", t));
  // The time is 12:00:00 and not the fixture's 21:07:33, because each node wrote with the clock of
  // its own FakePlatform, which this test does not set.
  EXPECT_EQ(dir.Read("Dvquest.BLT"), PlainBulletinText(t, "06-15-1994", "12:00:00"));
  EXPECT_EQ(dir.Read("DvquestG.BLT"), ColourBulletinText(t, "06-15-1994", "12:00:00"));
  // Files are written beside the old one and then renamed, so a name with ".new" would be a
  // rewrite that never finished.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().string().find(".new"), std::string::npos) << entry.path();
}

}  // namespace
