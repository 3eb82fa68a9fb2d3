/*
 * Drives a ScreenModel through its two ways of writing, the ANSI device behind Write() and the
 * program's own Print(), NewLine() and PutCell(), and checks cells, cursor and attribute
 * afterwards. A table covers single sequences, and separate tests cover scrolling, the pending
 * wrap at column 80 and the text window. Two randomized tests close the file: one holds the cursor
 * within the screen under mixed calls, the other compares the one-go sequence reader with the
 * byte-by-byte parser. The random generators have fixed seeds, so a failing round can be repeated.
 */
#include "platform/screen_model.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// One expected cell; row and column count from 1, as in ScreenModel::At().
struct CellIs {
  int row, column;
  char ch;
  uint8_t attr;
};

// Only the cells listed are checked, so a case names those that would show the mistake. `attr` may
// be left out when the case ends in the default colour.
struct WriteCase {
  const char* name;
  std::vector<std::string> writes;  // separate Write() calls
  std::vector<CellIs> cells;
  int row, column;      // the cursor afterwards
  uint8_t attr = 0x07;  // the current attribute afterwards
};

// At() clamps its arguments, so a mistyped position in a case would silently check a cell at the
// edge.
void ExpectCells(const ScreenModel& s, const std::vector<CellIs>& cells, const char* name) {
  for (const CellIs& c : cells) {
    EXPECT_EQ(s.At(c.row, c.column).ch, static_cast<uint8_t>(c.ch))
        << name << " at " << c.row << "," << c.column;
    EXPECT_EQ(s.At(c.row, c.column).attr, c.attr) << name << " at " << c.row << "," << c.column;
  }
}

TEST(ScreenModel, AnsiDevice) {
  // Attributes follow from the start value 0x07. For 1;31;44 bold gives 0x0F, ANSI red 1 becomes
  // PC 4 for 0x0C, and ANSI blue 4 becomes PC 1 in the background for 0x1C. The relative moves go
  // from 10,10 up 2, right 3, down 1 and left 5, ending at 9,8.
  const WriteCase cases[] = {
      {"position H", {"\x1b[5;10HX"}, {{5, 10, 'X', 0x07}}, 5, 11},
      {"position f", {"\x1b[5;10fX"}, {{5, 10, 'X', 0x07}}, 5, 11},
      {"home", {"abc\x1b[H"}, {{1, 3, 'c', 0x07}}, 1, 1},
      {"row default", {"\x1b[;5HX"}, {{1, 5, 'X', 0x07}}, 1, 6},
      {"position clamped", {"\x1b[30;90H"}, {}, 25, 80},
      {"bright red on blue", {"\x1b[1;31;44mA"}, {{1, 1, 'A', 0x1C}}, 1, 2, 0x1C},
      {"blink green", {"\x1b[5;32mB"}, {{1, 1, 'B', 0x82}}, 1, 2, 0x82},
      {"cyan on magenta", {"\x1b[36;45mC"}, {{1, 1, 'C', 0x53}}, 1, 2, 0x53},
      {"blue on red", {"\x1b[34;41mC"}, {{1, 1, 'C', 0x41}}, 1, 2, 0x41},
      {"bold kept over colour", {"\x1b[1m\x1b[30mD"}, {{1, 1, 'D', 0x08}}, 1, 2, 0x08},
      {"reset 0", {"\x1b[1;33;41m\x1b[0mE"}, {{1, 1, 'E', 0x07}}, 1, 2},
      {"reset empty", {"\x1b[1;33;41m\x1b[mE"}, {{1, 1, 'E', 0x07}}, 1, 2},
      {"white on black", {"\x1b[1;5;31m\x1b[0;37;40mF"}, {{1, 1, 'F', 0x07}}, 1, 2},
      {"clear screen",
       {"\x1b[10;10Hxy\x1b[44m\x1b[2J"},
       {{10, 10, ' ', 0x17}, {1, 1, ' ', 0x17}, {25, 80, ' ', 0x17}},
       1,
       1,
       0x17},
      {"clear to end of line",
       {"abcdef\x1b[2;1Hghi\x1b[1;3H\x1b[K"},
       {{1, 2, 'b', 0x07}, {1, 3, ' ', 0x07}, {1, 6, ' ', 0x07}, {2, 1, 'g', 0x07}},
       1,
       3},
      {"clear to end of line 0K",
       {"abcdef\x1b[1;3H\x1b[31m\x1b[0K"},
       {{1, 2, 'b', 0x07}, {1, 3, ' ', 0x04}, {1, 80, ' ', 0x04}},
       1,
       3,
       0x04},
      {"carriage return", {"abc\rX"}, {{1, 1, 'X', 0x07}, {1, 2, 'b', 0x07}}, 1, 2},
      {"line feed keeps the column", {"ab\nc"}, {{2, 3, 'c', 0x07}}, 2, 4},
      {"backspace", {"ab\bX"}, {{1, 2, 'X', 0x07}}, 1, 3},
      {"backspace at column 1", {"\bX"}, {{1, 1, 'X', 0x07}}, 1, 2},
      {"bell prints nothing", {"a\x07"}, {{1, 2, ' ', 0x07}}, 1, 2},
      {"split sequence", {"\x1b[1;3", "1mZ"}, {{1, 1, 'Z', 0x0C}}, 1, 2, 0x0C},
      {"split after ESC", {"\x1b", "[2;2HZ"}, {{2, 2, 'Z', 0x07}}, 2, 3},
      {"unknown final", {"\x1b[5nA"}, {{1, 1, 'A', 0x07}, {1, 2, ' ', 0x07}}, 1, 2},
      {"private mode", {"\x1b[?25lA"}, {{1, 1, 'A', 0x07}, {1, 2, ' ', 0x07}}, 1, 2},
      {"other marker", {"\x1b[>0cA"}, {{1, 1, 'A', 0x07}, {1, 2, ' ', 0x07}}, 1, 2},
      {"intermediate", {"\x1b[2 qA"}, {{1, 1, 'A', 0x07}, {1, 2, ' ', 0x07}}, 1, 2},
      {"two-byte escape", {"\x1bMA"}, {{1, 1, 'A', 0x07}, {1, 2, ' ', 0x07}}, 1, 2},
      {"unfinished then a new one",
       {"\x1b[1\x1b[2;2HA"},
       {{1, 1, ' ', 0x07}, {2, 2, 'A', 0x07}},
       2,
       3},
      {"ESC ESC", {"\x1b\x1b[3;3HA"}, {{3, 3, 'A', 0x07}}, 3, 4},
      {"control ends a sequence", {"ab\x1b[1\rX"}, {{1, 1, 'X', 0x07}, {1, 2, 'b', 0x07}}, 1, 2},
      {"save and restore", {"\x1b[4;4H\x1b[s\x1b[9;9H\x1b[uQ"}, {{4, 4, 'Q', 0x07}}, 4, 5},
      {"relative moves", {"\x1b[10;10H\x1b[2A\x1b[3C\x1b[B\x1b[5D"}, {}, 9, 8},
      {"past column 80", {"\x1b[1;80HAB"}, {{1, 80, 'A', 0x07}, {2, 1, 'B', 0x07}}, 2, 2},
      {"line end after row 23 scrolls nothing",
       {"\x1b[1;1HT\x1b[23;1H\r\n"},
       {{1, 1, 'T', 0x07}},
       24,
       1},
  };
  for (const WriteCase& c : cases) {
    ScreenModel s;
    // The parser state lives in the model between calls, which is what the split cases rely on.
    for (const std::string& w : c.writes) s.Write(w);
    ExpectCells(s, c.cells, c.name);
    EXPECT_EQ(s.CursorRow(), c.row) << c.name;
    EXPECT_EQ(s.CursorColumn(), c.column) << c.name;
    EXPECT_EQ(s.Attribute(), c.attr) << c.name;
  }
}

TEST(ScreenModel, BellsAreCounted) {
  ScreenModel s;
  s.Write("\x07x\x07");
  s.Beep();
  EXPECT_EQ(s.Bells(), 3u);
  EXPECT_EQ(s.RowText(1).substr(0, 2), "x ");
}

// The device knows nothing of the text window: past row 25 the whole screen moves.
TEST(ScreenModel, DeviceScrollsTheWholeScreen) {
  // `last` is the write that runs past row 25; xColumn is where its X stands, and row and column
  // are the cursor afterwards.
  struct Case {
    const char* last;
    int xColumn, row, column;
  };
  // CR LF returns to column 1, and the CR also cancels the wrap pending after column 80, so there
  // is one scroll and not two. A bare LF keeps the column: X in column 5 leaves the cursor in 6.
  const Case cases[] = {{"\x1b[25;80HX\r\n", 80, 25, 1}, {"\x1b[25;5HX\n", 5, 25, 6}};
  for (const Case& c : cases) {
    ScreenModel s;
    // Set so that a device write that wrongly kept to the window would show: row 24 would then
    // stay in place.
    s.SetWindow(1, 23);
    s.Write("\x1b[1;1Hfirst\x1b[2;1Hsecond\x1b[24;1Hstatus");
    s.Write(c.last);
    EXPECT_EQ(s.RowText(1).substr(0, 6), "second") << c.last;
    EXPECT_EQ(s.RowText(23).substr(0, 6), "status") << c.last;
    EXPECT_EQ(s.At(24, c.xColumn).ch, 'X') << c.last;
    EXPECT_EQ(s.RowText(25), std::string(80, ' ')) << c.last;
    EXPECT_EQ(s.CursorRow(), c.row) << c.last;
    EXPECT_EQ(s.CursorColumn(), c.column) << c.last;
  }
}

// A character in column 80 leaves the wrap pending, as the callers' terminals do:
// the next character wraps, a line end does not make a second one.
TEST(ScreenModel, WrapAtColumn80IsPending) {
  ScreenModel s;
  s.SetWindow(1, 23);
  // "a" fills column 79 and "b" column 80; the cursor stays at 80 instead of moving to row 4.
  s.Write("\x1b[3;79Hab");
  EXPECT_EQ(s.CursorRow(), 3);
  EXPECT_EQ(s.CursorColumn(), 80);
  s.Write("c");
  EXPECT_EQ(s.At(4, 1).ch, 'c');
  EXPECT_EQ(s.CursorColumn(), 2);

  // The CR cancels the pending wrap, so the LF goes from row 5 to 6; with the wrap still carried
  // out it would be row 7.
  s.Write("\x1b[5;80Hd\r\n");
  EXPECT_EQ(s.CursorRow(), 6);
  s.MoveCursor(22, 80);
  s.Print("e");
  s.NewLine();  // the program's line end after column 80 of row 22: row 23, no scroll
  EXPECT_EQ(s.CursorRow(), 23);
  EXPECT_EQ(s.At(22, 80).ch, 'e');
  // HandleSequence() clears the pending wrap for each final letter but 'm', so "g" still wraps
  // from row 7 to row 8.
  s.Write("\x1b[7;80Hf\x1b[1;31mg");  // colour changes keep the wrap pending
  EXPECT_EQ(s.At(8, 1).ch, 'g');
}

// The program's own line ends scroll only the window: the status line stays.
TEST(ScreenModel, PrintAndNewLineScrollOnlyTheWindow) {
  ScreenModel s;
  s.SetWindow(1, 23);
  // PutCell() ignores the window, so it can fill the status rows below row 23 that the later
  // scrolls must spare.
  s.PutCell(24, 1, 'S', 0x70);
  s.PutCell(25, 80, 'T', 0x70);
  s.MoveCursor(1, 1);
  s.Print("top");
  s.MoveCursor(23, 1);
  s.SetAttribute(0x1F);
  s.Print("last");
  s.NewLine();
  EXPECT_EQ(s.RowText(22).substr(0, 5), "last ");
  EXPECT_EQ(s.At(22, 1).attr, 0x1F);
  EXPECT_EQ(s.RowText(23), std::string(80, ' '));
  EXPECT_EQ(s.RowText(1).substr(0, 3), "   ");  // "top" scrolled off
  EXPECT_EQ(s.At(24, 1), (Cell{'S', 0x70}));
  EXPECT_EQ(s.At(25, 80), (Cell{'T', 0x70}));
  EXPECT_EQ(s.CursorRow(), 23);
  EXPECT_EQ(s.CursorColumn(), 1);

  // A full row wraps inside the window too.
  s.Print(std::string(80, '=') + "x");
  // The 80 signs fill row 23 and leave a wrap pending; "x" then wraps through NewLine(), which
  // scrolls the window and lifts the full row to 22.
  EXPECT_EQ(s.RowText(22), std::string(80, '='));
  EXPECT_EQ(s.At(23, 1).ch, 'x');
  EXPECT_EQ(s.At(24, 1), (Cell{'S', 0x70}));

  // Print shows every byte as a glyph, escape included.
  s.MoveCursor(5, 1);
  s.Print("\x1b[2J\r\n");
  EXPECT_EQ(s.RowText(5).substr(0, 6), "\x1b[2J\r\n");
  // Had ESC[2J been carried out, this cell would be blank.
  EXPECT_EQ(s.At(24, 1), (Cell{'S', 0x70}));

  // With the window opened to 25 rows the same line end scrolls the status line.
  s.SetWindow(1, 25);
  // Row 25 can be reached only after the window is widened; before that MoveCursor() would stop at
  // row 23.
  s.MoveCursor(25, 1);
  s.NewLine();
  EXPECT_EQ(s.At(23, 1), (Cell{'S', 0x70}));
}

TEST(ScreenModel, MoveCursorIsClampedToTheWindow) {
  struct Move {
    int top, bottom, row, column, wantRow, wantColumn;
  };
  // Rows are held to the window, columns to 1..80 since the window has no sides: in window 5..10,
  // row 11 becomes 10 and column 5 stays.
  const Move moves[] = {
      {1, 23, 25, 90, 23, 80}, {1, 23, 0, 0, 1, 1},   {1, 23, 12, 40, 12, 40},
      {5, 10, 1, 1, 5, 1},     {5, 10, 11, 5, 10, 5}, {1, 25, 25, 80, 25, 80},
  };
  for (const Move& m : moves) {
    ScreenModel s;
    s.SetWindow(m.top, m.bottom);
    s.MoveCursor(m.row, m.column);
    EXPECT_EQ(s.CursorRow(), m.wantRow) << m.row << "," << m.column;
    EXPECT_EQ(s.CursorColumn(), m.wantColumn) << m.row << "," << m.column;
  }
  ScreenModel s;
  // Top 30 is clamped to 25 first, and bottom is then held between that top and 25, so 2 becomes
  // 25 too.
  s.SetWindow(30, 2);  // clamped, bottom never above top
  EXPECT_EQ(s.WindowTop(), 25);
  EXPECT_EQ(s.WindowBottom(), 25);
}

TEST(ScreenModel, RandomBytesNeverBreakIt) {
  std::mt19937 rng(99);
  // Bytes that make up sequences; purely random bytes would seldom form one.
  const std::string likely = "\x1b\x1b[[;;0123456789HfJKmABCDsu\r\n\b\x07?=";
  ScreenModel s;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    size_t n = rng() % 40;
    for (size_t i = 0; i < n; ++i) {
      bytes += rng() % 2 ? likely[rng() % likely.size()] : static_cast<char>(rng() % 256);
    }
    // Values 4 and 5 both fall to Write(), which so gets a third of the rounds.
    switch (rng() % 6) {
      case 0:
        s.Print(bytes);
        break;
      case 1:
        s.NewLine();
        break;
      case 2:
        // Gives -2..27 for both edges, so values off the screen and a bottom above the top come up
        // too.
        s.SetWindow(static_cast<int>(rng() % 30) - 2, static_cast<int>(rng() % 30) - 2);
        break;
      case 3:
        s.MoveCursor(static_cast<int>(rng() % 40) - 5, static_cast<int>(rng() % 100) - 5);
        break;
      default:
        s.Write(bytes);
        break;
    }
    // PutGlyph() indexes the cell array with the cursor without a check, so a cursor outside these
    // bounds would write outside the array.
    ASSERT_GE(s.CursorRow(), 1);
    ASSERT_LE(s.CursorRow(), ScreenModel::kRows);
    ASSERT_GE(s.CursorColumn(), 1);
    ASSERT_LE(s.CursorColumn(), ScreenModel::kColumns);
  }
  // Whatever state the parser was left in, a fresh sequence after a line end works.
  s.Write("\n\x1b[3;4HZ");
  // The position holds whatever window the random rounds left, because the device's cursor
  // sequences are clamped to the screen and not to the window.
  EXPECT_EQ(s.At(3, 4).ch, 'Z');
}

// A sequence that comes whole in one write is read in one go; byte by byte it
// goes through the parser's states. Both must leave the same screen.
TEST(ScreenModel, WholeSequencesReadAsByteByByte) {
  std::mt19937 rng(7);
  const std::string likely = "\x1b\x1b\x1b[[[;;;0123456789HfJKmABCDsu\r\n\b\x07?=x ";
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    size_t n = rng() % 200;
    for (size_t i = 0; i < n; ++i) {
      bytes += rng() % 4 ? likely[rng() % likely.size()] : static_cast<char>(rng() % 256);
    }
    // Crosses the limit of 64 parameter characters: 60 to 63 semicolons and the "2" still fit and
    // can be read in one go, while 64 or more make WholeSequence() return 0 and leave the sequence
    // to WriteByte(), which drops the excess.
    if (round % 10 == 0) bytes += "\x1b[" + std::string(60 + rng() % 10, ';') + "2J";
    ScreenModel whole, single;
    whole.Write(bytes);
    // WholeSequence() needs at least 3 bytes, so one-byte writes force the state-by-state parser.
    for (char c : bytes) single.Write(std::string_view(&c, 1));
    for (int r = 1; r <= ScreenModel::kRows; ++r) {
      for (int c = 1; c <= ScreenModel::kColumns; ++c) {
        ASSERT_EQ(whole.At(r, c), single.At(r, c)) << "round " << round << " at " << r << "," << c;
      }
    }
    // Compared apart from the cells, as a wrong cursor, colour or bell count need not have changed
    // a cell by the end of the round.
    ASSERT_EQ(whole.CursorRow(), single.CursorRow()) << "round " << round;
    ASSERT_EQ(whole.CursorColumn(), single.CursorColumn()) << "round " << round;
    ASSERT_EQ(whole.Attribute(), single.Attribute()) << "round " << round;
    ASSERT_EQ(whole.Bells(), single.Bells()) << "round " << round;
  }
}

}  // namespace
