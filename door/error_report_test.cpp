/*
 * Runs the error report to its end and looks at what it leaves behind: the local screen, the error
 * log, the call log, the caller's line and the drop file. ExitCodeOf turns the ProgramEnd it
 * throws into a number, so a test can go on and report a second error.
 */
#include "door/error_report.h"

#include <filesystem>

#include "dropfiles/drop_file.h"
#include "records/door_state.h"
#include "screen/text_output.h"
#include "tests/test_support.h"

namespace {

class ErrorReportTest : public DoorTest {
 protected:
  ErrorReportTest() {
    door.localDisplay = -1;
    door.ansiOn = -1;
    fake.console_.SetWindow(1, 23);
  }
};

TEST_F(ErrorReportTest, ShowsTheErrorAndLogsOneLinePerError) {
  // Minute 717 is 11:57; with the clock at noon the call log must show 3 minutes used.
  door.doorStartMinute = 12 * 60 - 3;
  EXPECT_EQ(ExitCodeOf([] { ErrorReport(53, 30); }), 0);
  EXPECT_EQ(ScreenRow(20).substr(19, 31), "File not found  Aborting.......");
  const ScreenModel& screen = fake.console_.screen();
  EXPECT_EQ(screen.At(20, 20).attr, 0x8C);  // blinking bright red
  // The message starts in column 20 and has 14 characters, then two blanks, so column 36 is the
  // "A" of "Aborting".
  EXPECT_EQ(screen.At(20, 36).attr, 0x0F);
  EXPECT_EQ(ScreenRow(8).substr(19, 6), "ERROR!");
  // 207 is 0xCF, blinking bright white on red.
  EXPECT_EQ(screen.At(8, 20).attr, 207);
  EXPECT_GE(screen.Bells(), 1u);

  EXPECT_EQ(ExitCodeOf([] { ErrorReport(8, 0); }), 0);
  EXPECT_EQ(ScreenRow(20).substr(19, 15), "Undefined error");
  // The line is written after the 2-second wait: 12:00:00 became 12:00:01, then 12:00:03.
  EXPECT_EQ(dir.Read("LINTEL.ERR"),
            "Lintel: ERROR #  53  in Line 30  ON 06-15-1994 AT 12:00:01\r\n"
            "Lintel: ERROR #  8  in Line 0  ON 06-15-1994 AT 12:00:03\r\n");
  // The call's end is logged once.
  EXPECT_EQ(fake.callLog,
            std::vector<std::string>{
                "node 0 call ended: run-time error 53 at location 30, 3 minutes used"});
}

TEST_F(ErrorReportTest, MessageTable) {
  struct {
    int16_t number;
    const char* message;
  } cases[] = {{1, "NEXT without FOR"}, {7, "Out of Memory"},   {30, "WEND without WHILE"},
               {53, "File not found"},  {62, "Input Past End"}, {75, "Path/File access error"},
               {76, "Path not found"},  {8, "Undefined error"}, {77, "Undefined error"},
               {-53, "Undefined error"}};
  for (const auto& c : cases) EXPECT_EQ(ErrorMessage(c.number), c.message) << c.number;
  // A number that is not negative gets a blank where the minus sign would stand.
  EXPECT_EQ(PrintedNumber(-5), "-5 ");
  EXPECT_EQ(PrintedNumber(0), " 0 ");
}

TEST_F(ErrorReportTest, LocalKeyEndsTheWaitAndTheLineIsStillLogged) {
  int64_t before = fake.clock_.NowMs();
  EXPECT_EQ(ExitCodeOf([] { ErrorReport(61, 4); }), 0);
  EXPECT_NEAR(fake.clock_.NowMs() - before, 1977, 50);

  // The key arrives 300 ms into the wait, which must end then and not after the full two seconds.
  fake.console_.Press("x", 300);
  before = fake.clock_.NowMs();
  EXPECT_EQ(ExitCodeOf([] { ErrorReport(62, 5); }), 0);
  EXPECT_NEAR(fake.clock_.NowMs() - before, 300, 50);
  std::string log = dir.Read("LINTEL.ERR");
  EXPECT_NE(log.find("ERROR #  62  in Line 5  ON"), std::string::npos);
}

TEST_F(ErrorReportTest, RemoteCallerIsToldNothingAndNoDropFileIsWritten) {
  dir.Write("DORINFO1.DEF", "Test BBS\r\n");
  door.dropFilePath = "DORINFO1.DEF";
  door.dropFormat = DorinfoDef;
  fake.ConnectLine();
  EXPECT_EQ(ExitCodeOf([] { ErrorReport(57, 0); }), 0);
  // The caller's line is closed without a byte sent, and the drop file below keeps its old
  // content.
  EXPECT_EQ(TakeSent(), "");
  EXPECT_EQ(fake.line->closes, 1);
  EXPECT_EQ(dir.Read("DORINFO1.DEF"), "Test BBS\r\n");
}

TEST_F(ErrorReportTest, FailingLogStillEndsTheProgram) {
  // A directory under the log's name makes the append fail, and the program must still end with
  // code 0.
  std::filesystem::create_directory(dir.path() / "LINTEL.ERR");
  EXPECT_EQ(ExitCodeOf([] { ErrorReport(53, 30); }), 0);
}

}  // namespace
