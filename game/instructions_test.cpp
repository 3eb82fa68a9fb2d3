/*
 * Checks the instruction pages from the caller's end, both as bytes sent and as text standing on
 * an emulated screen. Each test queues its key presses first, then calls ShowInstructions, which
 * runs through its prompts on those keys, and afterwards examines the transcript or the screen.
 * PageBytes builds the expected byte stream from the tables below.
 */
#include "game/instructions.h"

#include "records/door_state.h"
#include "tests/scripted_caller.h"

#ifdef DVQUEST_HAVE_VTERM

namespace {

// A separate copy, since the tables in the game code are local to their source file. The trailing
// blanks count in the comparison.
const char* const kPage1[] = {
    " ",
    "     The program will generate a puzzle showing a division problem ",
    "with the digits replaced with letters. This puzzle is not a true   ",
    "divquest puzzle, since a true puzzle would spell a phrase when you ",
    "place them in the order from 0 to 9. The computer generates random ",
    "letters.",
    " ",
    "     An empty solution key is beneath the puzzle. If there is an   ",
    "asterik on the solution line, then that digit wasn't in the        ",
    "original division problem.",
    " ",
    "     To solve the puzzle, strike either a digit or a letter in the ",
    "puzzle. You will be prompted to key in the corresponding letter or ",
    "digit. ",
    " ",
    "     If you wish to change a value, strike the letter or digit. It ",
    "will be removed from the puzzle, and you will be prompted for a    ",
    "new value. Typing a dot will leave the door back to the BBS.       ",
    " ",
};

const char* const kPage2[] = {
    " ",
    "     At the primary prompt, a Dot will quit the puzzle, and an     ",
    "equal sign will show the full solution.                            ",
    " ",
    "     If you key a letter or digit that is not in the puzzle, an    ",
    "error message will be displayed. Hit Enter to continue with the    ",
    "puzzle.                                                            ",
    " ",
    "     If you try to assign two letters to the same number, an error ",
    "message will be displayed, you will be prompted to re-enter the    ",
    "value.                                                             ",
    " ",
};

// A page as the caller receives it: line after line in bright cyan from row 1.
template <size_t N>
std::string PageBytes(const char* const (&page)[N]) {
  // For i = 0 this gives: cursor to row 1, column 1; bright cyan on black; the text; colour reset;
  // carriage return and line feed. The next line starts with row 2.
  std::string bytes;
  for (size_t i = 0; i < N; ++i)
    bytes += "\x1b[" + std::to_string(i + 1) + ";1f\x1b[1;36;40m" + page[i] + "\x1b[0m\r\n";
  return bytes;
}

class InstructionsTest : public CallerTest {
 protected:
  InstructionsTest() {
    AnsiCallerOnTheLine();
    // The recorded cursor starts in mid-screen, while PageBytes expects row 1, so the pages must
    // not depend on where the cursor was before.
    door.cursorRow = 10;
    door.cursorColumn = 40;
  }
};

TEST_F(InstructionsTest, TwoPagesExactlyAsWritten) {
  // The screen checks run when the prompt waits for input, before the key is delivered; after the
  // call page 1 would already be gone.
  fake.Then(
      [](const VtermScreen& screen) {
        EXPECT_EQ(screen.Text(2, 1, 20), "     The program wil");
        EXPECT_EQ(screen.Text(19, 1, 20), std::string(20, ' '));
        EXPECT_EQ(screen.Text(23, 19, 60), " Press <ENTER> to Continue or <E> to Exit ");
      },
      "\r");
  fake.Then(
      [](const VtermScreen& screen) {
        EXPECT_EQ(screen.Text(2, 1, 20), "     At the primary ");
        // Page 2 has 12 lines, so row 13 is blank unless text of page 1 is left there.
        EXPECT_EQ(screen.Text(13, 1, 80), std::string(80, ' '));  // page 1 is gone
        EXPECT_EQ(screen.Text(23, 26, 52), " Press <ENTER> to Continue ");
      },
      "\r");
  ShowInstructions();
  // Both queued steps were used, so both prompts were reached.
  EXPECT_EQ(fake.StepsLeft(), 0u);
  const std::string& sent = fake.Transcript();
  size_t page1 = sent.find(PageBytes(kPage1));
  size_t page2 = sent.find(PageBytes(kPage2));
  ASSERT_NE(page1, std::string::npos);
  ASSERT_NE(page2, std::string::npos);
  EXPECT_LT(page1, page2);
  // Both pages begin on a cleared screen, and the screen is cleared at the end.
  EXPECT_EQ(sent.substr(0, 14), "\x1b[1;37;40m\x1b[2J");
  EXPECT_EQ(sent.substr(sent.size() - 14), "\x1b[1;37;40m\x1b[2J");
  // The clear must come directly before page 2. The assertion above has ruled out npos, which
  // would make this offset meaningless.
  EXPECT_EQ(sent.substr(page2 - 14, 14), "\x1b[1;37;40m\x1b[2J");
}

TEST_F(InstructionsTest, EAfterPageOneSkipsPageTwo) {
  // ShowInstructions compares each case separately, so both are tried.
  for (const char* key : {"e", "E"}) {
    SCOPED_TRACE(key);
    fake.Then(key);
    ShowInstructions();
    const VtermScreen& screen = fake.Screen();
    EXPECT_EQ(screen.Text(2, 1, 20), "     The program wil");  // left standing
    EXPECT_EQ(fake.Transcript().find("At the primary"), std::string::npos);
  }
}

}  // namespace

#endif
