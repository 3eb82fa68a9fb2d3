/*
 * Checks the bytes sent to the caller, the local screen's cells and the cursor record after
 * colour, clear and save calls. TakeSent hands over what was sent since it was last called, so
 * each check sees only new output.
 */
#include "screen/screen_control.h"

#include "records/door_state.h"
#include "tests/test_support.h"

namespace {

const std::string E = "\x1b";

class ScreenControlTest : public DoorTest {
 protected:
  // The cursor record starts at (5, 9), a place no test clears from, so a moved record can be told
  // from an untouched one.
  ScreenControlTest() {
    door.ansiOn = -1;
    door.colourOn = -1;
    door.localDisplay = -1;
    door.cursorRow = 5;
    door.cursorColumn = 9;
    fake.ConnectLine();
  }
};

TEST_F(ScreenControlTest, ColourSequenceTable) {
  // 16 and 8 lie one past the last valid numbers and -1 one before the first. With colourOn 0 even
  // valid pairs come out bright white on black.
  struct {
    int16_t colour, background, colourOn;
    const char* fore;
    const char* back;
  } cases[] = {
      {4, 1, -1, "[0;31;", "44m"}, {12, 6, -1, "[1;31;", "43m"}, {4, 1, 0, "[1;37;", "40m"},
      {12, 6, 0, "[1;37;", "40m"}, {16, 8, -1, "[1;37;", "40m"}, {-1, -1, -1, "[1;37;", "40m"},
      {1, 0, -1, "[0;34;", "40m"}, {3, 7, -1, "[0;36;", "47m"},  {8, 3, -1, "[1;30;", "46m"},
  };
  for (const auto& c : cases) {
    door.colourOn = c.colourOn;
    std::string fore, back;
    ColourSequence(c.colour, c.background, fore, back);
    EXPECT_EQ(fore, E + c.fore) << c.colour;
    EXPECT_EQ(back, c.back) << c.background;
  }
}

TEST_F(ScreenControlTest, ClearScreenNormalisesTheBackground) {
  struct {
    // One value for each branch, then -3 and 0, which pass through unchanged.
    int16_t in, out;
  } cases[] = {{9, 1}, {40, 0}, {17, 1}, {31, 7}, {-3, -3}, {0, 0}};
  for (const auto& c : cases) {
    int16_t background = c.in;
    DoorClearScreen(background);
    EXPECT_EQ(background, c.out) << c.in;
  }
  int16_t nine = 9;
  // Drops the output of the loop, so the check below sees a single clear.
  TakeSent();
  DoorClearScreen(nine);
  EXPECT_EQ(TakeSent(), E + "[1;37;44m" + E + "[2J");
  EXPECT_EQ(door.cursorRow, 1);
  EXPECT_EQ(door.cursorColumn, 1);
}

TEST_F(ScreenControlTest, CallerWithoutAnsiGetsAFormFeed) {
  door.ansiOn = 0;
  fake.console_.Print("old text");
  DoorClearScreen(0);
  EXPECT_EQ(TakeSent(), "\f");
  EXPECT_EQ(ScreenRow(1), std::string(80, ' '));  // the local screen was cleared all the same
}

TEST_F(ScreenControlTest, ClearToEndOfLine) {
  DoorClearToEol(12, 30, 0);
  // The first position and reset come from the empty print, then follows the clear itself. The
  // position is sent again at the end because the record has already moved to (12, 30).
  EXPECT_EQ(TakeSent(), E + "[12;30f" + E + "[0;30;40m" + E + "[0m" + E + "[1;37;40m" + E + "[0K" +
                            E + "[12;30f" + E + "[0;30;40m" + E + "[0m");
  EXPECT_EQ(door.cursorRow, 12);
  EXPECT_EQ(door.cursorColumn, 30);

  // One row too far, one column too far and row 0: each returns early and leaves the record from
  // the clear above.
  for (auto [row, column] : {std::pair<int16_t, int16_t>{24, 1}, {1, 81}, {0, 5}}) {
    DoorClearToEol(row, column, 0);
    EXPECT_EQ(TakeSent(), "");
    EXPECT_EQ(door.cursorRow, 12);
    EXPECT_EQ(door.cursorColumn, 30);
  }
}

TEST_F(ScreenControlTest, ClearToEndOfLineInLocalModeKeepsTheCursorRecord) {
  // In local mode the positioning print is skipped, so the record stays at (5, 9).
  door.localMode = 1;
  fake.console_.SetWindow(1, 23);
  fake.console_.MoveCursor(21, 1);
  fake.console_.Print(std::string(80, 'x'));
  DoorClearToEol(21, 11, 0);
  EXPECT_EQ(ScreenRow(21), std::string(10, 'x') + std::string(70, ' '));
  EXPECT_EQ(door.cursorRow, 5);
  EXPECT_EQ(door.cursorColumn, 9);
}

TEST_F(ScreenControlTest, SaveScreenIsRowByRowWords) {
  fake.console_.PutCell(1, 1, 'A', 0x1E);
  fake.console_.PutCell(2, 3, 'B', 0x8C);
  fake.console_.PutCell(25, 80, 'Z', 0x70);
  std::vector<uint16_t> buffer;
  SaveScreen(buffer, 0, 1);
  ASSERT_EQ(buffer.size(), 2000u);
  EXPECT_EQ(buffer[0], 0x1E41);
  // Row 2, column 3 is index (2 - 1) * 80 + (3 - 1) = 82.
  EXPECT_EQ(buffer[80 + 2], 0x8C42);
  EXPECT_EQ(buffer[1999], 0x705A);
}

}  // namespace
