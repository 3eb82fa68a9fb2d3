#include "game/dialogue.h"

#include "game/puzzle.h"
#include "records/door_state.h"
#include "tests/rigged_puzzle.h"
#include "tests/scripted_caller.h"

#ifdef DVQUEST_HAVE_VTERM

namespace {

using Texts = std::vector<std::string>;

const std::string kUsed = "Letter already used!";
const std::string kInvalid = "Not a Valid Letter!";
const std::string kNumberUsed = "Number is already used!";
const std::string kStar = " [*] = Number NOT in solution";

class DialogueTest : public CallerTest {
 protected:
  DialogueTest() {
    AnsiCallerOnTheLine();
    RigPuzzles({kStarPuzzle});
    GeneratePuzzle();
  }
  // The answers, one for each question the dialogue asks.
  void Answers(std::initializer_list<const char*> keys) {
    for (const char* k : keys) fake.Then(k);
  }
  Texts Messages() { return TextsAt(fake.Transcript(), 22); }
  // The questions on row 21, without the echoed answers.
  Texts Questions() {
    Texts questions;
    for (std::string& t : TextsAt(fake.Transcript(), 21))
      if (t.size() > 1) questions.push_back(std::move(t));
    return questions;
  }
};

TEST_F(DialogueTest, NumberTakesALetter) {
  Answers({"e"});
  ChangeNumber(2);
  EXPECT_EQ(puzzle.playerKey, "  E    *  ");
  EXPECT_EQ(puzzle.puzzleLines[12], "   W22P");
  EXPECT_EQ(Questions(), Texts{"Change to what letter? [.] = Clear Letter > "});
  EXPECT_EQ(Messages(), Texts{});
}

TEST_F(DialogueTest, StarDigitIsRefusedWithoutAQuestion) {
  int64_t before = fake.clock_.NowMs();
  ChangeNumber(7);
  EXPECT_EQ(Messages(), Texts{kStar});
  EXPECT_EQ(Questions(), Texts{});
  EXPECT_GE(fake.clock_.NowMs() - before, 2900);  // the message stands about three seconds
  EXPECT_EQ(fake.Screen().Text(22), std::string(80, ' '));
}

TEST_F(DialogueTest, LetterQuestionRefusesUntilALetterOfThePuzzle) {
  AssignLetter(3, "R");
  // Enter alone, the "*" digit's letter, "*", a digit, a blank, a letter another
  // digit has, then a good one: at most one message each.
  Answers({"\r", "i", "*", "5", " ", "r", "e"});
  ChangeNumber(2);
  EXPECT_EQ(Messages(), (Texts{kUsed, kInvalid, kUsed, kInvalid, kUsed, kUsed}));
  EXPECT_EQ(Questions().size(), 7u);
  EXPECT_EQ(puzzle.playerKey, "  ER   *  ");
}

TEST_F(DialogueTest, NumberAgainTakesItsLetterBackFirst) {
  AssignLetter(2, "E");
  Answers({"E"});  // the same letter again is accepted
  ChangeNumber(2);
  EXPECT_EQ(puzzle.playerKey, "  E    *  ");
  EXPECT_EQ(Messages(), Texts{});

  Answers({"."});  // "." clears it
  ChangeNumber(2);
  EXPECT_EQ(puzzle.playerKey, "       *  ");
  EXPECT_EQ(puzzle.puzzleLines[12], "   WEEP");
}

TEST_F(DialogueTest, LetterNotOnTheBoardIsRefusedWithoutAQuestion) {
  for (const char* letter : {"I", "Z"}) {
    SCOPED_TRACE(letter);
    ChangeLetter(letter);
  }
  EXPECT_EQ(Messages(), (Texts{kInvalid, kInvalid}));
  EXPECT_EQ(Questions(), Texts{});
}

TEST_F(DialogueTest, LetterTakesADigitRefusingUsedOnesAndIgnoringTheRest) {
  AssignLetter(3, "R");
  // The "*" digit, a letter, Enter alone, a digit in use, then a free one.
  Answers({"7", "x", "\r", "3", "2"});
  ChangeLetter("E");
  EXPECT_EQ(Messages(), (Texts{kNumberUsed, kNumberUsed}));
  EXPECT_EQ(Questions(), Texts(5, "Change to what Number? [.] = Clear Number > "));
  EXPECT_EQ(puzzle.playerKey, "  ER   *  ");
}

TEST_F(DialogueTest, DotLeavesTheLetterUnassigned) {
  Answers({"."});
  ChangeLetter("E");
  EXPECT_EQ(puzzle.playerKey, "       *  ");
  // Not assigned before: nothing to take back, so no board in between.
  EXPECT_EQ(fake.Transcript().find("\x1b[2J"), std::string::npos);
}

TEST_F(DialogueTest, AssignedLetterIsTakenBackAndShownBeforeTheQuestion) {
  AssignLetter(2, "E");
  fake.Then(
      [](const VtermScreen& screen) {
        EXPECT_EQ(screen.Text(4, 35, 41), "   WEEP");  // the letter is back on the board
        EXPECT_EQ(screen.Text(10, 13, 22), "       *  ");
      },
      ".");
  ChangeLetter("E");
  EXPECT_EQ(puzzle.playerKey, "       *  ");  // even though the answer was "."
}

}  // namespace

#endif
