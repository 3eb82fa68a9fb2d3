/*
 * Checks the two status rows by comparing whole screen rows and single cell attributes with the
 * expected ones. The fixture fills the door and caller records, each test changes a few of them
 * and calls UpdateStatusLine or ToggleStatusHelp, and the results are read from the fake console's
 * screen model or back from the records. The minute counts are differences between the fake
 * clock's time of day and the start and logon minutes held in those records.
 */
#include "screen/status_line.h"

#include "dropfiles/drop_file.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "tests/test_support.h"

namespace {

// `text` laid out at the given columns of an 80-column row of blanks.
std::string Row(std::initializer_list<std::pair<int, std::string>> pieces) {
  // Columns count from 1 as on the screen, so column 31 writes from index 30. A piece that reaches
  // past column 80 makes the row longer, and the final cut brings it back to 80.
  std::string row(80, ' ');
  for (const auto& [column, text] : pieces) row.replace(column - 1, text.size(), text);
  return row.substr(0, 80);
}

// A caller on node 1 at 12:00, logged on at 11:48, five minutes in the door.
class StatusLineTest : public DoorTest {
 protected:
  StatusLineTest() {
    programName = "Divquest";
    programVersion = " Ver 1.9";
    door.localDisplay = -1;
    door.ansiOn = -1;
    door.connectSpeed = "2400";
    door.dropFormat = DoorSys;
    // At 12:00 this gives 5 minutes in the door, so 60 - 5 = 55 are left.
    door.doorStartMinute = 12 * 60 - 5;
    // Only the door's record of the cursor is set here; the drawing tests expect the console
    // cursor at this place afterwards.
    door.cursorRow = 7;
    door.cursorColumn = 12;
    caller.nodeNumber = 1;
    caller.errorCorrecting = -1;
    caller.userName = "John Smith";
    caller.logonTime = "11:48";
    caller.logonMinute = 11 * 60 + 48;
    caller.lastCallDate = "061494";
    caller.securityLevel = 30;
    caller.timesOn = 5;
    caller.totalUploads = 3;
    caller.totalDownloads = 12;
    caller.minutesLeftAtEntry = 60;
    fake.console_.SetWindow(1, 23);
  }
  const ScreenModel& Screen() const { return fake.console_.screen(); }
};

// In the first case 0:10 is minute 10 and the start is minute 1430: 10 - 1430 = -1420, and adding
// 1440 gives 20. Time left counts from the door's start, not from logon, so the second case has 60
// - 5 = 55 with 20 used. The adjustment is subtracted: 30 - 12 + 5 = 23.
TEST_F(StatusLineTest, MinuteCountsAcrossMidnightAndAtTheirLimits) {
  struct {
    int hour, minute;  // the clock
    int16_t doorStart, logon, entry, adjust;
    int16_t inDoor, used, left;
  } cases[] = {
      {0, 10, 23 * 60 + 50, 23 * 60 + 50, 60, 0, 20, 20, 40},   // the door ran past midnight
      {0, 10, 5, 23 * 60 + 50, 60, 0, 5, 20, 55},               // logon before, door after
      {12, 0, 12 * 60 - 12, 12 * 60 - 12, 30, -5, 12, 12, 23},  // the sysop gave 5 minutes
      {12, 0, 12 * 60 - 15, 12 * 60 - 15, 10, 0, 15, 15, 0},    // never below 0
  };
  door.localDisplay = 0;  // counted all the same, nothing drawn
  for (const auto& c : cases) {
    fake.clock_.SetTimeOfDay(c.hour, c.minute);
    door.doorStartMinute = c.doorStart;
    caller.logonMinute = c.logon;
    caller.minutesLeftAtEntry = c.entry;
    door.sysopTimeAdjust = c.adjust;
    UpdateStatusLine();
    EXPECT_EQ(door.minutesInDoor, c.inDoor) << c.doorStart;
    EXPECT_EQ(caller.minutesUsed, c.used) << c.doorStart;
    EXPECT_EQ(door.minutesLeft, c.left) << c.doorStart;
  }
  // A drawn bar would leave 0x4E in the first cell, so the attribute check tells an untouched row
  // from a drawn one.
  EXPECT_EQ(ScreenRow(24), std::string(80, ' '));
  EXPECT_EQ(Screen().At(24, 1).attr, 0x07);
}

TEST_F(StatusLineTest, DrawsTheCallersDetailsCellByCell) {
  UpdateStatusLine();
  EXPECT_EQ(
      ScreenRow(24),
      Row({{1, "1 (2400E) John Smith"}, {31, "Divquest Ver 1.9"}, {71, " 12"}, {75, "11:48"}}));
  EXPECT_EQ(ScreenRow(25), Row({{1, "G"},
                                {3, "(061494)  "},
                                {15, "Sec(0)=30"},
                                {27, "Times On= 5   Up:Dn=3:12"},
                                {60, "HOME=Help"},
                                {71, " 55"},
                                {75, "12:00"}}));
  // A one-digit node number and the blank after it share the highlight 0x4E; the bar's 0x70 begins
  // at the bracket in column 3.
  EXPECT_EQ(Screen().At(24, 1).attr, 0x4E);
  EXPECT_EQ(Screen().At(24, 2).attr, 0x4E);
  EXPECT_EQ(Screen().At(24, 3).attr, 0x70);
  EXPECT_EQ(Screen().At(25, 80).attr, 0x70);
  // The caller's window, colour and cursor are back.
  EXPECT_EQ(Screen().WindowBottom(), 23);
  EXPECT_EQ(Screen().Attribute(), 0x0F);
  EXPECT_EQ(Screen().CursorRow(), 7);
  EXPECT_EQ(Screen().CursorColumn(), 12);
  EXPECT_TRUE(Screen().CursorVisible());
  EXPECT_EQ(door.statusHelpShown, 0);
}

TEST_F(StatusLineTest, FieldsThatOutgrowTheirMasks) {
  struct {
    int16_t minutes;
    const char* shown;
    int column;
  } minuteCases[] = {{999, "999", 71}, {1000, "1000", 70}, {7, "  7", 71}};
  for (const auto& c : minuteCases) {
    // The 5 minutes already spent in the door are added back, so both rows show the same number:
    // 999 takes 1004 at entry and logon minute 720 - 999 = -279.
    caller.minutesLeftAtEntry = static_cast<int16_t>(c.minutes + 5);
    caller.logonMinute = static_cast<int16_t>(12 * 60 - c.minutes);
    UpdateStatusLine();
    // The field ends at column 73 and grows to the left, so 1000 starts at column 70 and the
    // length is 73 - 70 + 1 = 4.
    EXPECT_EQ(ScreenRow(24).substr(c.column - 1, 73 - c.column + 1), c.shown) << c.minutes;
    EXPECT_EQ(ScreenRow(25).substr(c.column - 1, 73 - c.column + 1), c.shown) << c.minutes;
  }

  struct {
    int16_t timesOn;
    const char* shown;
  } timesCases[] = {{5, " 5 "}, {12, "12"}, {123, "123"}, {1234, "1,234"}, {12345, "12,345"}};
  for (const auto& c : timesCases) {
    caller.timesOn = c.timesOn;
    UpdateStatusLine();
    // Index 26 is column 27; 9 and 8 are the lengths of the labels before and after the number,
    // the second of which shifts with the number's width.
    EXPECT_EQ(ScreenRow(25).substr(26, 9 + std::string(c.shown).size() + 8),
              std::string("Times On=") + c.shown + "  Up:Dn=")
        << c.timesOn;
  }
}

TEST_F(StatusLineTest, NodeWidthLongNamesAndThePcboardFlag) {
  caller.nodeNumber = 123;
  caller.userName = std::string(30, 'N');
  UpdateStatusLine();
  // The name runs past column 31, so the title starts two columns after it.
  EXPECT_EQ(ScreenRow(24).substr(0, 59),
            "123(2400E) " + std::string(30, 'N') + "  Divquest Ver 1.9");
  // Three digits fill the highlight without a blank, so the bar's colours begin one column later
  // than for node 1.
  EXPECT_EQ(Screen().At(24, 4).attr, 0x70);

  caller.nodeNumber = 1;
  caller.userName = "John Smith";
  door.localMode = 1;  // no "E" without a caller on the line
  door.dropFormat = PcboardSys;
  caller.pcbSysopFlag = "S";
  UpdateStatusLine();
  EXPECT_EQ(ScreenRow(24).substr(0, 20), "1 (2400) John Smith ");
  // Column 74 lies between the minutes, which end at 73, and the time, which starts at 75.
  EXPECT_EQ(Screen().At(24, 74).ch, 'S');
  EXPECT_EQ(Screen().At(24, 74).attr, 0xF0);  // blinking black on grey
}

TEST_F(StatusLineTest, HomeShowsTheKeyLegendWithArrowsAndThenTheDetailsAgain) {
  door.printerOn = -1;
  door.callerAlarm = -1;
  UpdateStatusLine();
  ToggleStatusHelp();
  EXPECT_EQ(door.statusHelpShown, 1);
  EXPECT_EQ(ScreenRow(24), Row({{1,
                                 "1  \x18 = Add Time     \x19 = Subtract Time     "
                                 "\x1a = Add Level     \x1b = Subtract Level "}}));
  // The arrows are the characters 24..27 themselves, in the bar's colours.
  for (auto [column, arrow] : {std::pair{4, 24}, {21, 25}, {43, 26}, {61, 27}}) {
    EXPECT_EQ(Screen().At(24, column).ch, arrow);
    EXPECT_EQ(Screen().At(24, column).attr, 0x70);
  }
  EXPECT_EQ(ScreenRow(25), Row({{1,
                                 "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[Y]  F8=Dump  "
                                 "F9=Display  F10=Chat"}}));
  EXPECT_EQ(Screen().CursorRow(), 7);
  EXPECT_TRUE(Screen().CursorVisible());

  ToggleStatusHelp();
  EXPECT_EQ(door.statusHelpShown, 0);
  EXPECT_EQ(ScreenRow(25).substr(59, 9), "HOME=Help");

  // The drop file type selects the legend: with UsersSys row 24 also offers the ALT keys and
  // shortens the other labels.
  door.dropFormat = UsersSys;
  ToggleStatusHelp();
  EXPECT_EQ(ScreenRow(24), Row({{1,
                                 "1 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   "
                                 "\x1a = Level+   \x1b = Level-"}}));

  door.localDisplay = 0;  // the toggle still flips, nothing is drawn
  ToggleStatusHelp();
  EXPECT_EQ(door.statusHelpShown, 0);
  EXPECT_EQ(ScreenRow(24).substr(2, 5), "ALT-N");
}

}  // namespace
