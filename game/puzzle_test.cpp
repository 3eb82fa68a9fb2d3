#include "game/puzzle.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <vector>

#include "tests/test_support.h"

namespace {

// Draws that give letter index n (0 = "A"), or the value v of floor(r * range).
double LetterDraw(char letter) {
  return (letter - 'A' + 0.5) / 26.0;
}
double ValueDraw(int32_t v, int32_t range) {
  return (v + 0.5) / range;
}

class PuzzleTest : public DoorTest {
 protected:
  // Installs the draws: the letters in order (repeats included, to be redrawn),
  // then the divisor candidates, then the dividend candidates.
  void Queue(const std::string& letters, const std::vector<int32_t>& divisors,
             const std::vector<int32_t>& dividends) {
    for (char c : letters) draws_.push_back(LetterDraw(c));
    for (int32_t v : divisors) draws_.push_back(ValueDraw(v, 9999));
    for (int32_t v : dividends) draws_.push_back(ValueDraw(v, 9999999));
    SetRandomDraw([this] {
      EXPECT_FALSE(draws_.empty()) << "more draws than queued";
      if (draws_.empty()) return 0.0;
      double r = draws_.front();
      draws_.pop_front();
      return r;
    });
  }
  std::deque<double> draws_;
};

struct WorkedExample {
  int32_t divisor, dividend, quotient;
  std::array<std::string, 13> lines;  // letters of the key QWERTYUIOP; line 0 in digits
  std::string answerKey, playerKey;
};

// Digit d is letter d of QWERTYUIOP: 0Q 1W 2E 3R 4T 5Y 6U 7I 8O 9P.
const WorkedExample kExamples[] = {
    {1234,
     5123456,
     4151,
     {"5123", "TPRU", " WOIT", " WERT", "  UTQY", "  UWIQ", "   ERYU", "   WERT", "   WWEE", "",
      "WERT", "YWERTYU", "   TWYW"},
     "QWERTYUIOP",
     "          "},
    // A quotient ending in zeros: the final remainder gets the digits brought down;
    // 3..7 occur nowhere.
    {9998,
     1000000,
     100,
     {"10000", " PPPO", "    EQQ", "", "", "", "", "", "", "", "PPPO", "WQQQQQQ", "    WQQ"},
     "QWE*****OP",
     "   *****  "},
    // A zero inside the quotient makes no lines; its dividend digit joins the remainder.
    {1001,
     3050021,
     3046,
     {"3050", "RQQR", "  TIQE", "  TQQT", "   UPOW", "   UQQU", "    PIY", "", "", "", "WQQW",
      "RQYQQEW", "   RQTU"},
     "QWERTYUIOP",
     "          "},
};

TEST_F(PuzzleTest, WorkedExamplesLineForLine) {
  for (const WorkedExample& ex : kExamples) {
    SCOPED_TRACE(ex.dividend);
    // Repeated letters are drawn again; rejected divisors (below 1000, ending in
    // 0) and dividends (below 1 000 000) are drawn again.
    Queue("QWQERTWYUIOOP", {999, 1230, ex.divisor}, {999999, ex.dividend});
    GeneratePuzzle();
    EXPECT_TRUE(draws_.empty());
    EXPECT_EQ(puzzle.divisor, ex.divisor);
    EXPECT_EQ(puzzle.dividend, ex.dividend);
    EXPECT_EQ(puzzle.quotient, ex.quotient);
    for (size_t i = 0; i < 13; ++i) EXPECT_EQ(puzzle.puzzleLines[i], ex.lines[i]) << "line " << i;
    EXPECT_EQ(puzzle.answerKey, ex.answerKey);
    EXPECT_EQ(puzzle.playerKey, ex.playerKey);
    EXPECT_FALSE(PuzzleSolved());
  }
}

TEST_F(PuzzleTest, DrawsAtTheTopOfTheRange) {
  Queue("ZYXWVUTSRQ", {9998}, {9999998});
  GeneratePuzzle();
  EXPECT_EQ(puzzle.divisor, 9998);
  EXPECT_EQ(puzzle.dividend, 9999998);
  EXPECT_EQ(puzzle.quotient, 1000);
  EXPECT_EQ(puzzle.puzzleLines[12], "   YZZZ");  // 1 is Y, 0 is Z
  EXPECT_EQ(puzzle.puzzleLines[0], "9999");
}

TEST_F(PuzzleTest, AssigningAndTakingBack) {
  Queue("QWERTYUIOP", {1234}, {5123456});
  GeneratePuzzle();
  const auto letters = puzzle.puzzleLines;

  AssignLetter(4, "T");
  EXPECT_EQ(puzzle.playerKey, "    T     ");
  EXPECT_EQ(puzzle.puzzleLines[1], "4PRU");
  EXPECT_EQ(puzzle.puzzleLines[12], "   4WYW");
  EXPECT_EQ(puzzle.puzzleLines[0], "5123");  // never touched

  // A wrong letter puts the digit where that letter stands.
  AssignLetter(1, "E");
  EXPECT_EQ(puzzle.playerKey, " E  T     ");
  EXPECT_EQ(puzzle.puzzleLines[10], "W1R4");
  EXPECT_EQ(puzzle.puzzleLines[11], "YW1R4YU");

  UnassignDigit(1);
  UnassignDigit(4);
  EXPECT_EQ(puzzle.puzzleLines, letters);
  EXPECT_EQ(puzzle.playerKey, "          ");
  EXPECT_EQ(puzzle.answerKey, "QWERTYUIOP");

  for (int16_t d = 0; d < 10; ++d) AssignLetter(d, std::string(1, puzzle.answerKey[d]));
  EXPECT_TRUE(PuzzleSolved());
  EXPECT_EQ(puzzle.puzzleLines[8], "   1122");
  EXPECT_EQ(puzzle.puzzleLines[11], "5123456");
}

// The real generator: every puzzle is a true division in ten distinct letters,
// never solved, and the same time of day gives the same puzzle.
TEST_F(PuzzleTest, SeededGeneratorGivesSoundPuzzles) {
  std::set<std::string> seen;
  for (int second = 0; second < 3000; ++second) {
    fake.clock_.SetTimeOfDay(second / 3600, second / 60 % 60, second % 60);
    GeneratePuzzle();
    SCOPED_TRACE(puzzle.dividend);
    ASSERT_GE(puzzle.divisor, 1000);
    ASSERT_LE(puzzle.divisor, 9998);
    ASSERT_NE(puzzle.divisor % 10, 0);
    ASSERT_GE(puzzle.dividend, 1000000);
    ASSERT_LE(puzzle.dividend, 9999998);
    ASSERT_EQ(puzzle.quotient, puzzle.dividend / puzzle.divisor);
    ASSERT_FALSE(PuzzleSolved());
    std::set<char> letters;
    for (size_t d = 0; d < 10; ++d) {
      char a = puzzle.answerKey[d];
      ASSERT_EQ(a == '*', puzzle.playerKey[d] == '*');
      if (a != '*') {
        ASSERT_TRUE(a >= 'A' && a <= 'Z');
        ASSERT_TRUE(letters.insert(a).second);
        ASSERT_EQ(puzzle.playerKey[d], ' ');
      }
    }
    for (size_t i = 1; i < 13; ++i)
      for (char c : puzzle.puzzleLines[i]) ASSERT_TRUE(c == ' ' || letters.count(c)) << i;
    ASSERT_TRUE(puzzle.puzzleLines[9].empty());

    // Solving it gives back the numbers.
    for (int16_t d = 0; d < 10; ++d)
      if (puzzle.answerKey[d] != '*') AssignLetter(d, std::string(1, puzzle.answerKey[d]));
    ASSERT_TRUE(PuzzleSolved());
    ASSERT_EQ(std::stoi(puzzle.puzzleLines[10]), puzzle.divisor);
    ASSERT_EQ(std::stoi(puzzle.puzzleLines[11]), puzzle.dividend);
    ASSERT_EQ(std::stoi(puzzle.puzzleLines[12]), puzzle.quotient);
    seen.insert(puzzle.puzzleLines[10] + puzzle.puzzleLines[11] + puzzle.answerKey);
  }
  EXPECT_GT(seen.size(), 2990u);

  fake.clock_.SetTimeOfDay(9, 30, 15);
  GeneratePuzzle();
  Puzzle first = puzzle;
  GeneratePuzzle();
  EXPECT_EQ(puzzle.puzzleLines, first.puzzleLines);
  EXPECT_EQ(puzzle.answerKey, first.answerKey);
  fake.clock_.Advance(1);
  GeneratePuzzle();
  EXPECT_NE(puzzle.puzzleLines[11] + puzzle.answerKey, first.puzzleLines[11] + first.answerKey);
}

}  // namespace
