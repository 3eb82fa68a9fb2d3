/*
 * Runs DoorExit against a fake platform and checks what it leaves behind: the local screen, the
 * bytes sent to the caller, the drop file and the state of the line. The fixture fills the shared
 * door record for an ANSI caller on a connected line, and each test changes only the fields its
 * case needs. DoorExit leaves by an exception, so the tests call it through ExitCodeOf and look at
 * the results afterwards.
 */
#include "door/shutdown.h"

#include "dropfiles/drop_file.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "tests/test_support.h"

namespace {

// Twelve lines; the last, 45, is the one the write-back replaces with the minutes left.
const std::string kDorinfo =
    "Test BBS\r\nJoe\r\nSysop\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\nHere\r\n1\r\n"
    " 30\r\n 45\r\n";

class ShutdownTest : public DoorTest {
 protected:
  ShutdownTest() {
    programName = "Divquest";
    // The outer blanks check the trimming: untrimmed, they would double the blanks around the name
    // in the goodbye line.
    door.bbsSoftwareName = " Wildcat! ";
    door.ansiOn = -1;
    door.colourOn = -1;
    door.localDisplay = -1;
    // The write-back must succeed in this format, because ErrorScreen would clear the goodbye
    // lines before a test could read them.
    door.dropFormat = ChainTxt;
    door.cursorRow = 10;
    door.cursorColumn = 1;
    fake.console_.SetWindow(1, 23);
    fake.ConnectLine();
  }
  // The row of the local screen holding `text`, or 0.
  int RowWith(const std::string& text) const {
    // Rows count from 1, which leaves 0 free to mean not found.
    for (int row = 1; row <= 25; ++row)
      if (ScreenRow(row).find(text) != std::string::npos) return row;
    return 0;
  }
};

TEST_F(ShutdownTest, GoodbyeLinesAreCentredForAnsiCallers) {
  EXPECT_EQ(ExitCodeOf([] { DoorExit("Y"); }), 0);
  int first = RowWith("Thank you for using Divquest");
  int second = RowWith("Please wait while Wildcat! reloads.");
  ASSERT_GT(first, 0);
  // One line end closes the first line and DoorNewLines adds another, so a blank row lies between
  // the two.
  EXPECT_EQ(second, first + 2);
  // The 28 visible characters leave 52 columns, and centring starts the text in column 26 itself,
  // one column left of where 26 blanks would put it.
  EXPECT_EQ(ScreenRow(first).find("Thank"), 25u);    // column 26
  EXPECT_EQ(ScreenRow(second).find("Please"), 21u);  // column 22
  const ScreenModel& screen = fake.console_.screen();
  EXPECT_EQ(screen.At(first, 26).attr, 0x0E);   // yellow
  // The name follows the 20 characters of "Thank you for using ", so it starts at 26 + 20 = 46;
  // the ^ before it takes no column.
  EXPECT_EQ(screen.At(first, 46).attr, 0x0C);   // the program name bright red
  EXPECT_EQ(screen.At(second, 22).attr, 0x0B);  // bright cyan
  EXPECT_EQ(screen.At(second, 40).attr, 0x0D);  // the BBS name bright magenta
  std::string sent = TakeSent();
  EXPECT_NE(sent.find(";26f"), std::string::npos);
  EXPECT_NE(sent.find(";22f"), std::string::npos);
  EXPECT_EQ(fake.line->closes, 1);
}

// Lengths 29 and 33 round up to an even count, 27 and 35 round down to one, and 87 gets the same
// single blank as 78 because of the cap.
TEST_F(ShutdownTest, IndentForCallersWithoutAnsiRoundsHalvesToEven) {
  struct {
    size_t length;
    int16_t blanks;
  } cases[] = {{28, 26}, {29, 26}, {27, 26}, {35, 22}, {33, 24}, {78, 1}, {87, 1}, {0, 40}};
  for (const auto& c : cases) EXPECT_EQ(GoodbyeIndent(c.length), c.blanks) << c.length;
}

TEST_F(ShutdownTest, LongBbsNameForCallerWithoutAnsi) {
  door.ansiOn = 0;
  // The whole line is 18 + 60 + 9 = 87 characters long.
  door.bbsSoftwareName = std::string(60, 'B');
  EXPECT_EQ(ExitCodeOf([] { DoorExit("Y"); }), 0);
  std::string sent = TakeSent();
  EXPECT_NE(sent.find("\r\n" + std::string(26, ' ') + "Thank you for using Divquest\r\n"),
            std::string::npos);
  // L is cut to 78, so one blank, and the line runs past 80 columns.
  EXPECT_NE(sent.find("\r\n Please wait while " + std::string(60, 'B') + " reloads. \r\n"),
            std::string::npos);
  // A caller without ANSI must get no escape sequence at all, neither for colour nor for the
  // cursor.
  EXPECT_EQ(sent.find('\x1b'), std::string::npos);
}

TEST_F(ShutdownTest, OnlyYesInEitherCaseSaysGoodbye) {
  struct {
    const char* mode;
    bool goodbye;
  } cases[] = {{"Y", true}, {"y", true}, {"N", false}, {"yes", false}, {"", false}};
  for (const auto& c : cases) {
    // The exit before closed its line, so each case needs a new one; TakeSent then drops old bytes
    // so that only this exit is judged.
    fake.ConnectLine();
    TakeSent();
    EXPECT_EQ(ExitCodeOf([&] { DoorExit(c.mode); }), 0);
    std::string sent = TakeSent();
    EXPECT_EQ(sent.find("Thank you for using") != std::string::npos, c.goodbye) << c.mode;
    if (!c.goodbye) {
      EXPECT_EQ(sent, "") << c.mode;
    }
    EXPECT_EQ(CurrentLine(), nullptr);
  }
}

TEST_F(ShutdownTest, LocalOnTheCommandLineReturnsToDosWithoutWritingTheDropFile) {
  dir.Write("DORINFO1.DEF", kDorinfo);
  door.dropFilePath = "DORINFO1.DEF";
  door.dropFormat = DorinfoDef;
  door.minutesLeft = 12;
  // Start-up does not run here, so the mode is set by hand: the LOCAL word only picks the branch,
  // while localMode keeps the port from being closed.
  door.localMode = 1;
  fake.commandLine = "  local";
  EXPECT_EQ(ExitCodeOf([] { DoorExit("Y"); }), 0);
  EXPECT_GT(RowWith("Returning you to DOS"), 0);
  EXPECT_EQ(RowWith("Thank you"), 0);
  // A write-back would have put 12 in place of 45.
  EXPECT_EQ(dir.Read("DORINFO1.DEF"), kDorinfo);
  EXPECT_EQ(TakeSent(), "");
  EXPECT_EQ(fake.line->closes, 0);  // local mode leaves the line alone
}

TEST_F(ShutdownTest, LocalInsideAPathIsNoLocalFlag) {
  dir.Write("DORINFO1.DEF", kDorinfo);
  door.dropFilePath = "DORINFO1.DEF";
  door.dropFormat = DorinfoDef;
  door.minutesLeft = 12;
  // Here "local" stands between slashes, not blanks, so the normal exit must run.
  fake.commandLine = "/usr/local/bbs/dvquest.cfg";
  EXPECT_EQ(ExitCodeOf([] { DoorExit("N"); }), 0);
  EXPECT_EQ(RowWith("Returning you to DOS"), 0);
  std::vector<std::string> lines = ReadTextFile("DORINFO1.DEF").lines;
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[11], " 12");  // written back with the minutes left now
}

TEST_F(ShutdownTest, FormatWithoutWriterShowsErrorWritingSystemFile) {
  door.dropFormat = NoDropFile;
  int64_t before = fake.clock_.NowMs();
  EXPECT_EQ(ExitCodeOf([] { DoorExit("N"); }), 0);
  // ErrorScreen leaves the cursor at row 20, column 20, which is index 19 in the row's text.
  EXPECT_EQ(ScreenRow(20).substr(19, 27), "Error writing System File!!");
  EXPECT_EQ(ScreenRow(8).substr(19, 6), "ERROR!");  // no font here: the plain banner
  // Foreground 31 on background 4 gives 128 for blink + 4 * 16 + 15 = 207.
  EXPECT_EQ(fake.console_.screen().At(8, 20).attr, 207);
  EXPECT_GE(fake.console_.screen().Bells(), 1u);
  EXPECT_GE(fake.clock_.NowMs() - before, 3900);
  // A failed write-back must not keep the line from being released.
  EXPECT_EQ(fake.line->closes, 1);
}

}  // namespace
