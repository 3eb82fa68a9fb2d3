/*
 * Draws boards for rigged puzzles and compares what the caller's emulated terminal shows with a
 * grid built by hand from the screen map. The fixture puts an ANSI caller on the line and
 * generates a known puzzle; the tests then change colour, assigned letters or the puzzle itself
 * before calling DrawBoard. Without DVQUEST_HAVE_VTERM only the Underline test is built.
 */
#include "game/board.h"

#include <array>

#include "game/puzzle.h"
#include "records/door_state.h"
#include "tests/rigged_puzzle.h"
#include "tests/scripted_caller.h"

namespace {

#ifdef DVQUEST_HAVE_VTERM

class BoardTest : public CallerTest {
 protected:
  BoardTest() {
    AnsiCallerOnTheLine();
    // Rigging has to come before GeneratePuzzle, or the board would not be the one ExpectedBoard
    // spells out.
    RigPuzzles({kStarPuzzle});
    GeneratePuzzle();
  }
};

using Grid = std::array<std::string, 24>;

// Rows and columns count from 1 as on the screen, hence the minus one for the string index. Text
// that fits in its row overwrites blanks and leaves the row 80 wide.
void Place(Grid& grid, int row, int column, const std::string& text) {
  grid[row].replace(static_cast<size_t>(column - 1), text.size(), text);
}

// The board of kStarPuzzle as the screen map places it.
Grid ExpectedBoard(const std::string& playerKey) {
  // Entry 0 stays unused so that screen rows 1 to 23 index the grid directly.
  Grid g;
  g.fill(std::string(80, ' '));
  Place(g, 1, 27, "===> D-I-V-Q-U-E-S-T <===");
  Place(g, 4, 38, "WEEP");
  Place(g, 5, 34, "--------");
  Place(g, 6, 28, "TTYP ) YTOQPTW");
  // Product, underline and remainder, four times over, for rows 7 to 18. All start in column 35;
  // the leading blanks carry the alignment.
  const char* work[12] = {"TTYP",   "----",   "WQEWP",   " OPWO",   " ----",   " WRQWT",
                          "  OPWO", "  ----", "  TQPUW", "  TQWRW", "  -----", "    ORQ"};
  for (int i = 0; i < 12; ++i) Place(g, 7 + i, 35, work[i]);
  Place(g, 7, 50, " [!] = Toggle Color ON/OFF ");
  Place(g, 9, 50, " [.] = Quit back to the BBS ");
  Place(g, 11, 50, " [=] = See the Solution NOW ");
  Place(g, 13, 50, " [-] = See the Score Board ");
  Place(g, 9, 13, "0123456789");
  Place(g, 10, 2, "Solution: [" + playerKey + "]");
  Place(g, 12, 2, " [*] = Number NOT used ");
  return g;
}

// Whole rows are compared, so stray output anywhere in rows 1 to 23 fails too.
void ExpectScreen(const VtermScreen& screen, const Grid& expected) {
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(screen.Text(row), expected[row]) << "row " << row;
}

TEST_F(BoardTest, DrawsEveryCellWhereTheMapPutsIt) {
  // Digit 7 does not occur in this puzzle, so its place holds a star before the player has
  // assigned anything.
  EXPECT_EQ(puzzle.playerKey, "       *  ");
  DrawBoard();
  const VtermScreen& screen = fake.Screen();
  ExpectScreen(screen, ExpectedBoard("       *  "));
  EXPECT_EQ(door.cursorRow, 10);
  EXPECT_EQ(door.cursorColumn, 23);

  // The carets take up no columns: the banner starts in 27, the name runs from 32 to 46 and the
  // closing arrows begin in 48. Cells such as 9,77 and 12,24 are trailing blanks, which must carry
  // the background as well.
  struct {
    int row, column, foreground, background;
    const char* what;
  } colours[] = {
      {1, 27, 13, 0, "banner arrows"},
      {1, 32, 12, 0, "the name between the carets"},
      {1, 46, 12, 0, "end of the name"},
      {1, 48, 13, 0, "closing arrows"},
      {4, 38, 11, 0, "quotient"},
      {5, 34, 14, 0, "bar"},
      {6, 28, 11, 0, "divisor"},
      {6, 41, 11, 0, "dividend"},
      {17, 41, 11, 0, "underline"},
      {7, 50, 10, 1, "legend, colour toggle"},
      {9, 77, 1, 2, "legend, quit"},
      {11, 51, 10, 1, "legend, solution"},
      {13, 76, 1, 2, "legend, score board"},
      {9, 13, 14, 0, "digit row"},
      {10, 2, 14, 0, "Solution:"},
      {10, 20, 15, 1, "the player's key"},
      {10, 23, 14, 0, "closing bracket"},
      {12, 24, 1, 2, "star note"},
  };
  for (const auto& c : colours) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(screen.Foreground(c.row, c.column), c.foreground);
    EXPECT_EQ(screen.Background(c.row, c.column), c.background);
  }
  // The sysop sees the same board.
  for (int row = 1; row <= 23; ++row)
    EXPECT_EQ(fake.console_.screen().RowText(row), ExpectedBoard("       *  ")[row]);
}

TEST_F(BoardTest, ColourOffDrawsTheSamePlacesInWhite) {
  door.colourOn = 0;
  DrawBoard();
  const VtermScreen& screen = fake.Screen();
  const std::string& sent = fake.Transcript();
  ExpectScreen(screen, ExpectedBoard("       *  "));
  // The only colour the caller gets is the cleared screen's white on black.
  for (size_t at = sent.find("\x1b["); at != std::string::npos; at = sent.find("\x1b[", at + 1)) {
    // Cuts one escape sequence, from its ESC up to the first closing letter; only those ending in
    // m set colours.
    std::string sequence = sent.substr(at, sent.find_first_of("mfJK", at) - at + 1);
    if (sequence.back() == 'm') {
      EXPECT_TRUE(sequence == "\x1b[1;37;40m" || sequence == "\x1b[0m") << sequence.substr(1);
    }
  }
}

TEST_F(BoardTest, ShowsAssignedDigitsInPlace) {
  AssignLetter(2, "E");
  // Digit 7 is the unused one, so Y takes the place of its star in the key.
  AssignLetter(7, "Y");  // a wrong guess shows just the same
  DrawBoard();
  const VtermScreen& screen = fake.Screen();
  EXPECT_EQ(screen.Text(4, 35, 41), "   W22P");
  EXPECT_EQ(screen.Text(6, 28, 41), "TT7P ) 7TOQPTW");
  EXPECT_EQ(screen.Text(9, 35, 41), "WQ2WP  ");
  EXPECT_EQ(screen.Text(10, 2, 23), "Solution: [  E    Y  ]");
}

TEST_F(BoardTest, ThreeDigitQuotientStartsInColumn39) {
  // Letters stand for digits by position, A for 0 up to J for 9: the quotient 100 reads BAA, the
  // divisor 9998 JJJI and the remainder 200 CAA. The zeros of the quotient add no products, so one
  // group of work lines is enough.
  RigPuzzles({{"ABCDEFGHIJ", 9998, 1000000}});  // 100, remainder 200
  GeneratePuzzle();
  DrawBoard();
  const VtermScreen& screen = fake.Screen();
  EXPECT_EQ(screen.Text(4, 34, 42), "     BAA ");
  EXPECT_EQ(screen.Text(7, 35, 42), " JJJI   ");
  EXPECT_EQ(screen.Text(8, 35, 42), " ----   ");
  EXPECT_EQ(screen.Text(9, 35, 42), "    CAA ");
  // The work lines the division does not need stay blank, underlines included.
  for (int row = 10; row <= 18; ++row) EXPECT_EQ(screen.Text(row, 25, 49), std::string(25, ' '));
  // The numbers use only 0, 1, 2, 8 and 9, which leaves stars for digits 3 to 7.
  EXPECT_EQ(screen.Text(10, 13, 22), "   *****  ");
}

#endif

// Empty and all-blank lines must give no dashes, since DrawBoard underlines unused work lines too.
TEST(UnderlineTest, DashesStandUnderTheCharacters) {
  EXPECT_EQ(Underline("TTYP"), "----");
  EXPECT_EQ(Underline("  OPWO"), "  ----");
  EXPECT_EQ(Underline(""), "");
  EXPECT_EQ(Underline("   "), "   ");
}

}  // namespace
