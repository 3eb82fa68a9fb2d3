// Faults from outside the door, brought in through the fake platform: a disk
// that fills up or a write that is refused while the drop file or the score
// file is rewritten, the carrier lost at any send of a whole game, the clock
// passing midnight during a game, a line that brings one byte at a time.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "door/shutdown.h"
#include "dropfiles/drop_file_test_support.h"
#include "game/game.h"
#include "game/game_state.h"
#include "records/door_state.h"
#include "scores/score_board.h"
#include "tests/rigged_puzzle.h"
#include "tests/scripted_caller.h"
#include "tests/test_support.h"

namespace {

// Every file of the door's directory with its bytes.
std::map<std::string, std::string> FilesIn(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files[entry.path().filename().string()] = dir.Read(entry.path().filename().string());
  return files;
}

// The one line a run-time error leaves in the log, at the fake clock's time.
std::string LogLine(int16_t errorNumber, int16_t location) {
  return ErrorLogLine(errorNumber, location, DateText(), TimeText()) + "\r\n";
}

struct WriteBackFault {
  const char* name;
  const char* dropFile;  // the sample the BBS left
  const char* refused;   // the end of the paths whose writes fail; "" every write
  int16_t errorNumber;
  int16_t location;  // as logged
};

class WriteBackFaultTest : public DoorTest, public ::testing::WithParamInterface<WriteBackFault> {};

// The drop file as the BBS left it and nothing beside it but the log: the BBS
// gets its old file rather than half a new one, and the door still ends with 0.
TEST_P(WriteBackFaultTest, TheOldDropFileStaysAndTheErrorIsLogged) {
  const WriteBackFault& fault = GetParam();
  dir.Write(fault.dropFile, Sample(fault.dropFile));
  if (std::string(fault.dropFile) == "USERINFO.DAT") dir.Write("DOOR.SYS", Sample("DOOR.SYS"));
  fake.commandLine = "DVQUEST.CFG";
  door.dropFilePath = fault.dropFile;
  ReadDropFile();
  const std::map<std::string, std::string> before = FilesIn(dir);
  fake.InjectFileFaults().Fail(fault.refused, fault.errorNumber);

  EXPECT_EQ(ExitCodeOf([] { DoorExit("N"); }), 0);

  std::map<std::string, std::string> after = FilesIn(dir);
  const std::string log = after["LINTEL.ERR"];
  after.erase("LINTEL.ERR");
  EXPECT_EQ(after, before);
  if (*fault.refused == '\0') {
    EXPECT_EQ(log, "");  // the log could not be written either
  } else {
    EXPECT_EQ(log, LogLine(fault.errorNumber, fault.location));
  }
  EXPECT_GE(fake.InjectFileFaults().refused, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WriteBackFaultTest,
    ::testing::Values(WriteBackFault{"DoorSysDiskFull", "DOOR.SYS", "DOOR.SYS", 61, 30},
                      WriteBackFault{"DoorSysRefused", "DOOR.SYS", "door.sys", 70, 30},
                      WriteBackFault{"DorinfoDiskFull", "DORINFO1.DEF", "DORINFO1.DEF", 61, 40},
                      WriteBackFault{"CallinfoRefused", "CALLINFO.BBS", "CALLINFO.BBS", 70, 20},
                      WriteBackFault{"SfdoorsDiskFull", "SFDOORS.DAT", "SFDOORS.DAT", 61, 120},
                      WriteBackFault{"TribbsRefused", "TRIBBS.SYS", "TRIBBS.SYS", 70, 73},
                      WriteBackFault{"UserinfoDiskFull", "USERINFO.DAT", "DOOR.SYS", 61, 30},
                      WriteBackFault{"LogToo", "DOOR.SYS", "", 61, 30}),
    [](const auto& test) { return std::string(test.param.name); });

// A file-size limit makes the real file system run out of room half-way through
// the new file: the write fails as on a full disk (EFBIG, error 61).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST_F(DoorTest, ARealDiskFillingUpDuringTheWriteBackLeavesTheOldFile) {
  const std::string original = Sample("DOOR.SYS");
  dir.Write("DOOR.SYS", original);
  fake.commandLine = "DVQUEST.CFG";
  door.dropFilePath = "DOOR.SYS";
  ReadDropFile();
  int code = -1;
  {
    // Room for the log line, not for the whole new drop file.
    FileSizeLimit limit(original.size() / 2);
    code = ExitCodeOf([] { DoorExit("N"); });
  }
  EXPECT_EQ(code, 0);
  std::map<std::string, std::string> files = FilesIn(dir);
  EXPECT_EQ(files, (std::map<std::string, std::string>{{"DOOR.SYS", original},
                                                       {"LINTEL.ERR", LogLine(61, 30)}}));
}

struct ScoreFault {
  const char* name;
  const char* refused;
  int16_t errorNumber;
  bool scoreFileRewritten;  // the failure came after the score file was replaced
};

class ScoreFaultTest : public DoorTest, public ::testing::WithParamInterface<ScoreFault> {};

// The three files are replaced one by one, the plain bulletin first: whichever
// fails, the score file is whole (old or new), the error is logged, exit code 0.
TEST_P(ScoreFaultTest, TheScoreFileStaysWholeAndTheErrorIsLogged) {
  const ScoreFault& fault = GetParam();
  shortName = "Dvquest";
  programName = "Divquest";
  ScoreTable table;
  table[0] = {1000, "Mary Jones"};
  for (size_t i = 1; i < table.size(); ++i) table[i] = {0, "NO NAME"};
  const std::string old = ScoreFileText("Dvquest.BLT", table);
  dir.Write("Dvquest.BUL", old);
  caller.userName = "JOHN SMITH";
  fake.InjectFileFaults().Fail(fault.refused, fault.errorNumber);

  EXPECT_EQ(ExitCodeOf([] { RecordScore(1500); }), 0);

  EXPECT_EQ(dir.Read("LINTEL.ERR"), LogLine(fault.errorNumber, 0));
  std::map<std::string, std::string> files = FilesIn(dir);
  for (const auto& [name, bytes] : files) EXPECT_EQ(name.find(".new"), std::string::npos) << name;
  if (!fault.scoreFileRewritten) {
    EXPECT_EQ(files["Dvquest.BUL"], old);
  } else {
    table[1] = table[0];
    table[0] = {1500, "John Smith"};
    EXPECT_EQ(files["Dvquest.BUL"], ScoreFileText("Dvquest.BLT", table));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ScoreFaultTest,
    ::testing::Values(ScoreFault{"PlainBulletinDiskFull", "Dvquest.BLT", 61, false},
                      ScoreFault{"ScoreFileDiskFull", "Dvquest.BUL", 61, false},
                      ScoreFault{"ScoreFileRefused", "DVQUEST.BUL", 70, false},
                      ScoreFault{"ColourBulletinRefused", "DvquestG.BLT", 70, true}),
    [](const auto& test) { return std::string(test.param.name); });

#ifdef DVQUEST_HAVE_VTERM

// 5 123 456 / 1 234 = 4 151, every digit in it.
const RiggedPuzzle kSecondPuzzle{"MNBVCXZLKJ", 1234, 5123456};

// DOOR.SYS of a caller on COM1 with ANSI and colour, logged on at 11:58 with an
// hour left, the sysop watching.
std::string CallersDoorSys(const char* logonTime = "11:58") {
  return SampleWith("DOOR.SYS", {{1, "COM1:"}, {6, "Y"}, {19, "60"}, {20, "GR"}, {44, logonTime}});
}

// One whole call in its own directory: the caller gets no instructions, solves
// the first puzzle, takes another game, enters the score, looks at the top ten
// and quits the unsolved second puzzle.
struct WholeCall {
  WholeCall() {
    ResetAllRecords();
    fake.commandLine = "DVQUEST.CFG";
    dir.Write("DVQUEST.CFG", "DOOR.SYS\r\nTest BBS\r\nJoe\r\nSysop\r\n");
    dir.Write("DOOR.SYS", CallersDoorSys());
    RigPuzzles({kStarPuzzle, kSecondPuzzle});
  }
  ~WholeCall() { ResetAllRecords(); }
  WholeCall(const WholeCall&) = delete;
  WholeCall& operator=(const WholeCall&) = delete;

  void Script() {
    fake.Then("\r");
    for (int d = 0; d < 10; ++d) {
      if (kStarPuzzleKey[d] == '*') continue;
      fake.Then(std::string(1, static_cast<char>('0' + d)));
      fake.Then(std::string(1, kStarPuzzleKey[d]));
    }
    fake.Then("\r");  // the win's continue prompt
    fake.Then("\r");  // another game
    fake.Then("-");
    fake.Then("\r");  // after the top ten
    fake.Then(".");
    fake.Then("y\r");
  }
  int Run() {
    fake.Type("\x1b[24;1R", 500);  // the answer to the ANSI probe
    return ExitCodeOf([] { RunGame(); });
  }
  std::vector<std::string> DoorSysLines() const {
    return SplitTextLines(dir.Read("DOOR.SYS")).lines;
  }
  bool CarrierNotice() const {
    return fake.console_.screen().RowText(10).find("Carrier lost ...") != std::string::npos;
  }

  TempDir dir;
  ScriptedCaller fake;
};

// A drop file written back whole: every line as an undisturbed call wrote it
// back, but the minutes left.
void ExpectWrittenBack(const std::vector<std::string>& lines,
                       const std::vector<std::string>& undisturbed) {
  ASSERT_EQ(lines.size(), undisturbed.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 18) continue;
    EXPECT_EQ(lines[i], undisturbed[i]) << "line " << i + 1;
  }
}

// Played through once to count the sends, the call is played again for every
// send n with the carrier gone just before it. The door must end through the
// carrier path (or, once it is saying goodbye, simply finish), with exit code
// 0, the drop file written back whole, no error, and within a few sends.
class CarrierLossTest : public ::testing::TestWithParam<int> {};
constexpr int kShards = 8;

TEST_P(CarrierLossTest, AtEverySendOfAWholeGame) {
  int sends = 0;
  std::vector<std::string> undisturbed;
  {
    WholeCall call;
    call.Script();
    ASSERT_EQ(call.Run(), 0);
    ASSERT_EQ(call.fake.StepsLeft(), 0u);
    ASSERT_NE(call.fake.Transcript().find("Thank you for using"), std::string::npos);
    sends = call.fake.line->sends;
    undisturbed = call.DoorSysLines();
  }
  ASSERT_GT(sends, 20);  // a screen or an echo each
  for (int n = 1 + GetParam(); n <= sends; n += kShards) {
    SCOPED_TRACE("carrier lost at send " + std::to_string(n) + " of " + std::to_string(sends));
    WholeCall call;
    call.Script();
    call.fake.line->carrierDropsAtSend = n;
    int code = -2;
    EXPECT_NO_THROW(code = call.Run());
    EXPECT_EQ(code, 0);
    EXPECT_LE(call.fake.line->sends - n, 8) << "the door went on without its caller";
    // The last send is the goodbye itself, gathered with the solution before it.
    if (!call.CarrierNotice() && n < sends) {
      EXPECT_NE(call.fake.Transcript().find("The solution was"), std::string::npos)
          << "ended, but not through the carrier path";
    }
    ExpectWrittenBack(call.DoorSysLines(), undisturbed);
    EXPECT_EQ(call.dir.Read("LINTEL.ERR"), "");
    if (::testing::Test::HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, CarrierLossTest, ::testing::Range(0, kShards));

// The call begins a minute before midnight, and the clock jumps three minutes
// ahead while the caller plays: the game goes on, and the time kept counts the
// minutes across midnight (23:59 to 00:02 is three minutes in the door, twelve
// since the logon at 23:50).
TEST(MidnightTest, AGameGoesOnAcrossMidnight) {
  WholeCall call;
  call.dir.Write("DOOR.SYS", CallersDoorSys("23:50"));
  call.fake.clock_.Set(1994, 6, 15, 23, 59, 0);
  call.fake.Then("\r");
  call.fake.Then("0");
  call.fake.Then([&call](const VtermScreen&) { call.fake.clock_.Advance(3 * 60 * 1000); }, "q");
  call.fake.Then("-");
  call.fake.Then(
      [](const VtermScreen& s) {
        EXPECT_EQ(s.Text(2, 23, 57), "Last updated on 06-16-1994 at 00:02");
      },
      "\r");
  call.fake.Then(".");
  call.fake.Then("y\r");
  EXPECT_EQ(call.Run(), 0);
  EXPECT_EQ(call.fake.StepsLeft(), 0u);
  EXPECT_NE(call.fake.Transcript().find("The solution was"), std::string::npos);
  EXPECT_EQ(call.fake.Transcript().find("expired"), std::string::npos);
  EXPECT_EQ(door.minutesInDoor, 3);
  EXPECT_EQ(caller.minutesUsed, 12);
  std::vector<std::string> lines = call.DoorSysLines();
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[18], "57");
}

// The wall clock steps while the caller plays, back or forward, by 30 s across
// a minute or by summer time's hour: the door measures its minutes on the
// clock that only runs forward, so the call goes on, and three minutes played
// are three minutes in the door (twelve since the logon at 01:50, 57 left on
// the status line and in DOOR.SYS), while the status line shows the time of
// day the wall clock now says.
TEST(ClockStepTest, ACallKeepsItsMinutesThroughEveryStepOfTheWallClock) {
  const struct {
    const char* what;
    int64_t stepMs;
    int64_t afterMs;          // into the three minutes played
    const char* timeShown;  // on the status line, three minutes on
  } cases[] = {
      {"30 s back across the door's first minute", -30'000, 10'000, "02:01"},
      {"summer time ends", -3'600'000, 50'000, "01:02"},
      {"summer time starts", 3'600'000, 50'000, "03:02"},
      {"ten minutes back", -600'000, 30'000, "01:52"},
      {"ten minutes forward", 600'000, 30'000, "02:12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WholeCall call;
    call.dir.Write("DOOR.SYS", CallersDoorSys("01:50"));
    call.fake.clock_.Set(2026, 3, 29, 1, 59, 10);
    call.fake.Then("\r");
    call.fake.Then("0");
    call.fake.Then(
        [&](const VtermScreen&) {
          call.fake.clock_.StepWall(c.stepMs, c.afterMs);
          call.fake.clock_.Advance(3 * 60 * 1000);
        },
        "q");
    call.fake.Then(
        [&](const VtermScreen&) {
          const std::string row25 = call.fake.console_.screen().RowText(25);
          EXPECT_EQ(row25.substr(70, 3), " 57") << row25;
          EXPECT_EQ(row25.substr(74, 5), c.timeShown) << row25;
        },
        ".");
    call.fake.Then("y\r");
    EXPECT_EQ(call.Run(), 0);
    EXPECT_EQ(call.fake.StepsLeft(), 0u);
    for (const char* ending : {"expired", "Keyboard timeout"})
      EXPECT_EQ(call.fake.Transcript().find(ending), std::string::npos) << ending;
    EXPECT_EQ(door.minutesInDoor, 3);
    EXPECT_EQ(caller.minutesUsed, 12);
    std::vector<std::string> lines = call.DoorSysLines();
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[18], "57");
  }
}

// The same call over a line that brings the caller's bytes one at a time, a
// quarter of a second apart (the answer to the ANSI probe too): the caller sees
// the very same call.
TEST(SlowLineTest, OneByteAtATimeMakesTheSameCall) {
  std::string transcript;
  std::vector<std::string> undisturbed;
  {
    WholeCall call;
    call.Script();
    ASSERT_EQ(call.Run(), 0);
    transcript = call.fake.Transcript();
    undisturbed = call.DoorSysLines();
  }
  WholeCall call;
  call.fake.line->byteGapMs = 250;
  call.Script();
  EXPECT_EQ(call.Run(), 0);
  EXPECT_EQ(call.fake.StepsLeft(), 0u);
  EXPECT_EQ(call.fake.Transcript(), transcript);
  EXPECT_EQ(callerScore, 500);
  ExpectWrittenBack(call.DoorSysLines(), undisturbed);
}

#endif

}  // namespace
