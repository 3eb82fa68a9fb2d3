/*
 * Presses sysop keys and checks the door and caller records, the screen rows, the text sent to the
 * caller and the call log. Some tests call SysopKey directly; others schedule presses on the fake
 * console and let DoorInput or Pause find them, which also covers the path from keyboard to
 * action. Press times are milliseconds counted from the fake clock's present moment. The table
 * tests set the fields they depend on before each key, as earlier rows leave their changes behind.
 */
#include "door/sysop_keys.h"

#include "door/input.h"
#include "dropfiles/drop_file_test_support.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "screen/status_line.h"
#include "screen/text_output.h"
#include "serial/pause.h"
#include "tests/sysop_fixture.h"

namespace {

constexpr int16_t kUp = 0x4800, kDown = 0x5000, kRight = 0x4D00, kLeft = 0x4B00;
constexpr int16_t kHome = 0x4700, kF3 = 0x3D00, kF4 = 0x3E00, kF7 = 0x4100, kF8 = 0x4200;
constexpr int16_t kF9 = 0x4300, kAltX = 0x2D00, kAltN = 0x3100;

class SysopKeyTest : public SysopTest {};

// The minutes-left field of the status line (columns 71..73 of row 25).
std::string MinutesLeftField(const SysopKeyTest& t) {
  // Columns count from 1 and substr from 0, so column 71 is offset 70.
  return t.Row(25).substr(70, 3);
}

TEST_F(SysopKeyTest, UpThreeTimesGivesFifteenMinutesOnTheStatusLine) {
  ASSERT_EQ(Row(25).substr(70, 3), " 60");
  // The explicit length 2 keeps the leading NUL; built from the bare literal, the string would be
  // empty.
  for (int i = 1; i <= 3; ++i) fake.console_.Press(std::string("\0H", 2), i * 1000);
  fake.Type("\r", 4000);
  DoorInput({.echoForeground = kWhite, .returnAtMax = true, .echo = true});
  // The adjustment counts minutes used, so three presses of -5 give -15, and 60 + 15 leaves 75.
  EXPECT_EQ(door.sysopTimeAdjust, -15);
  EXPECT_EQ(door.minutesLeft, 75);
  EXPECT_EQ(MinutesLeftField(*this), " 75");
}

TEST_F(SysopKeyTest, TimeAndLevelKeysHaveNoBounds) {
  struct {
    int16_t key;
    int16_t adjustFrom, adjustTo;
    int32_t levelFrom, levelTo;
  } cases[] = {
      {kUp, 0, -5, 10, 10},
      {kDown, 0, 5, 10, 10},
      {kDown, 70, 75, 10, 10},
      {kRight, 0, 0, 10, 11},
      {kLeft, 0, 0, 0, -1},
      {kRight, 0, 0, INT32_MAX, INT32_MIN},
      {kUp, INT16_MIN, INT16_MAX - 4, 10, 10},
  };
  for (const auto& c : cases) {
    door.sysopTimeAdjust = c.adjustFrom;
    caller.securityLevel = c.levelFrom;
    // The last row shows the 16-bit wrap: -32768 - 5 is -32773, which comes back as 32763, or
    // INT16_MAX - 4.
    EXPECT_FALSE(SysopKey(c.key));
    EXPECT_EQ(door.sysopTimeAdjust, c.adjustTo) << std::hex << c.key;
    EXPECT_EQ(caller.securityLevel, c.levelTo) << std::hex << c.key;
  }
  // Taken past the minutes left, the field shows 0, never less.
  EXPECT_EQ(door.minutesLeft, 0);
  // Down makes this 75, which is more than the 60 minutes the fixture starts with.
  door.sysopTimeAdjust = 70;
  SysopKey(kDown);
  EXPECT_EQ(MinutesLeftField(*this), "  0");
}

TEST_F(SysopKeyTest, ToggleKeysFlipTheirFlagAndShowTheLegend) {
  struct {
    int16_t key;
    int16_t DoorState::*flag;
    size_t column;  // of the bracket on row 25
  } cases[] = {{kF3, &DoorState::printerOn, 12},
               {kF4, &DoorState::pageBell, 24},
               {kF7, &DoorState::callerAlarm, 47}};
  for (const auto& c : cases) {
    door.*c.flag = 1;  // a drop-file value that is neither -1 nor 0
    // Starts with the legend already up: a plain toggle would hide it, so the check for 1 below
    // proves that a flag key always ends with it showing.
    door.statusHelpShown = 1;
    SysopKey(c.key);
    EXPECT_EQ(door.*c.flag, -1);
    EXPECT_EQ(door.statusHelpShown, 1);
    // The column counts from 1, hence the - 1 for the string index.
    EXPECT_EQ(Row(25)[c.column - 1], 'Y');
    SysopKey(c.key);
    EXPECT_EQ(door.*c.flag, 0);
    EXPECT_EQ(Row(25)[c.column - 1], 'N');
    EXPECT_EQ(Row(25).substr(0, 11), "  F3=Print[");
  }
}

TEST_F(SysopKeyTest, HomeSwitchesBetweenLegendAndDetails) {
  SysopKey(kHome);
  EXPECT_EQ(door.statusHelpShown, 1);
  EXPECT_EQ(Row(25).substr(2, 8), "F3=Print");
  SysopKey(kHome);
  EXPECT_EQ(door.statusHelpShown, 0);
  EXPECT_EQ(Row(25).substr(59, 9), "HOME=Help");
}

TEST_F(SysopKeyTest, SysopFlagKeysActOnlyForThePcboardFormats) {
  struct {
    int16_t format;
    int16_t key;
    std::string from, to;
  } cases[] = {
      {1, kAltX, " ", "X"}, {1, kAltX, "X", " "}, {2, kAltN, "", "N"},  {2, kAltN, "N", " "},
      {1, kAltN, "X", "N"}, {3, kAltX, " ", " "}, {3, kAltN, "N", "N"}, {0, kAltX, "", ""},
  };
  for (const auto& c : cases) {
    door.dropFormat = c.format;
    caller.pcbSysopFlag = c.from;
    // Scribbled on, so a fresh status line shows.
    for (int column = 1; column <= 80; ++column) fake.console_.PutCell(24, column, '?', 0x07);
    // Throws away earlier output, so the check after the key sees only what that key sent.
    TakeSent();
    SysopKey(c.key);
    EXPECT_EQ(caller.pcbSysopFlag, c.to) << c.format << " " << c.from;
    // Holds for the rows with format 0 and 3 too: the status line is redrawn even when the flag
    // stays as it was.
    EXPECT_EQ(Row(24).find('?'), std::string::npos);
    EXPECT_EQ(TakeSent(), "");
  }
  // With DOOR.SYS nothing else moved either.
  EXPECT_EQ(door.sysopTimeAdjust, 0);
  EXPECT_EQ(door.statusHelpShown, 0);
  EXPECT_EQ(door.localDisplay, -1);
}

TEST_F(SysopKeyTest, LocalDisplayOffThenOnShowsOnlyStatusLineAndNewOutput) {
  DoorPrint("old output", {.foreground = kYellow, .row = 5, .column = 1});
  SysopKey(kF9);
  EXPECT_EQ(door.localDisplay, 0);
  EXPECT_FALSE(fake.console_.screen().CursorVisible());
  // Switching off clears the status rows as well, so all 25 rows are blank.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Row(row), std::string(80, ' ')) << row;
  DoorPrint("while off", {.foreground = kYellow, .row = 6, .column = 1});
  EXPECT_NE(TakeSent().find("while off"), std::string::npos);  // the caller still gets it
  EXPECT_EQ(Row(6), std::string(80, ' '));

  SysopKey(kF9);
  EXPECT_EQ(door.localDisplay, -1);
  EXPECT_TRUE(fake.console_.screen().CursorVisible());
  // Rows 24 and 25 must be outside the window again, or door output could scroll through the
  // status line.
  EXPECT_EQ(fake.console_.screen().WindowBottom(), 23);
  EXPECT_EQ(fake.console_.screen().At(25, 1).attr, 0x70);
  EXPECT_EQ(Row(25).substr(59, 9), "HOME=Help");
  DoorPrint("new output", {.foreground = kYellow, .row = 7, .column = 1});
  // Row 7 alone has text: neither the output from before the switch nor that printed while the
  // display was off comes back.
  for (int row = 1; row <= 23; ++row)
    EXPECT_EQ(Row(row), row == 7 ? "new output" + std::string(70, ' ') : std::string(80, ' '))
        << row;
}

TEST_F(SysopKeyTest, F8EndsTheCallWithGoodbyeLinesAndTheSysopsChangesWrittenBack) {
  dir.Write("DOOR.SYS", Sample("DOOR.SYS"));  // 45 minutes, level 30
  door.dropFilePath = "DOOR.SYS";
  ReadDropFile();
  door.bbsSoftwareName = "Wildcat";
  fake.console_.Press(std::string("\0H", 2), 1000);  // Up
  fake.console_.Press(std::string("\0M", 2), 2000);  // Right
  fake.console_.Press(std::string("\0B", 2), 3000);  // F8
  // The end of the call surfaces as a ProgramEnd exception, so a normal return from DoorInput
  // means F8 did not work.
  try {
    DoorInput({.echoForeground = kWhite, .returnAtMax = true, .echo = true});
    FAIL() << "the call went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 0);
  }
  std::string sent = TakeSent();
  EXPECT_NE(sent.find("Thank you for using "), std::string::npos);
  EXPECT_NE(sent.find("Wildcat"), std::string::npos);
  std::vector<std::string> back = SplitTextLines(dir.Read("DOOR.SYS")).lines;
  ASSERT_GE(back.size(), 19u);
  EXPECT_EQ(back[14], "31");  // security level
  // The 45 minutes of the sample plus the 5 that Up gave.
  EXPECT_EQ(back[18], "50");  // minutes left
  // The time entry logs the change, 5, but the level entry logs the resulting level, 31.
  EXPECT_EQ(fake.callLog, (std::vector<std::string>{
                              "node 1 sysop gave 5 minutes",
                              "node 1 sysop set the level to 31",
                              "node 1 call ended: thrown out by the sysop, 0 minutes used",
                          }));
}

// A caller who keeps the door in its pauses does not lock the sysop out: the
// sysop's keys act during a pause as at a prompt, F8 ends the call at once,
// and a key that is no sysop's waits for the next input.
TEST_F(SysopKeyTest, SysopKeysActDuringAPauseAndF8EndsItAtOnce) {
  fake.console_.Press(std::string("\0H", 2), 500);  // Up: five minutes less
  fake.console_.Press("k", 700);
  int64_t before = fake.clock_.NowMs();
  Pause(3);
  // Serving Up and holding back "k" must not cut the pause short; 100 ms of slack is allowed.
  EXPECT_GE(fake.clock_.NowMs() - before, 2900);  // the whole pause
  EXPECT_EQ(door.sysopTimeAdjust, -5);
  // No new key is pressed here: the "k" held back by the pause fills the one-character answer.
  DoorInput({.maxLength = 1, .returnAtMax = true});
  EXPECT_EQ(door.lastAnswer, "k");

  dir.Write("DOOR.SYS", Sample("DOOR.SYS"));
  door.dropFilePath = "DOOR.SYS";
  ReadDropFile();
  door.bbsSoftwareName = "Wildcat";
  before = fake.clock_.NowMs();
  fake.console_.Press(std::string("\0B", 2), 1000);  // F8
  EXPECT_EQ(ExitCodeOf([] { Pause(3); }), 0);
  // The three-second pause stops at the very moment F8 arrives, one second in.
  EXPECT_EQ(fake.clock_.NowMs() - before, 1000);
  EXPECT_NE(TakeSent().find("Thank you for using "), std::string::npos);
}

TEST_F(SysopKeyTest, OtherKeysDoNothing) {
  // F1, F2, F6, Alt-A, a plain letter, and ESC outside a chat.
  for (int key : {0x3B00, 0x3C00, 0x4000, 0x1E00, 65, 27}) {
    TakeSent();
    EXPECT_FALSE(SysopKey(static_cast<int16_t>(key)));
    EXPECT_EQ(TakeSent(), "");
  }
  EXPECT_EQ(door.sysopTimeAdjust, 0);
  EXPECT_EQ(door.statusHelpShown, 0);
  EXPECT_EQ(door.chatActive, 0);
  // ESC puts itself in lastAnswer only while a chat is active, so here the answer stays empty.
  EXPECT_EQ(door.lastAnswer, "");
}

}  // namespace
