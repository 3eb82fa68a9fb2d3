/*
 * Prints the rules as two fixed tables of lines. ShowInstructions clears the screen before each
 * page, lets ShowPage send the lines in order, and then waits at a prompt whose answer decides
 * whether page 2 follows.
 */
#include "game/instructions.h"

#include <array>
#include <string_view>

#include "door/prompts.h"
#include "records/door_state.h"
#include "screen/screen_control.h"
#include "screen/text_output.h"

namespace {

// Most lines are padded to 67 characters; the blanks are part of the text.
constexpr std::array<std::string_view, 19> kPage1 = {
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

// The array size is written out: a line too many does not compile, while a line too few leaves an
// empty entry that is printed as an extra blank row. The test compares its own copy of both pages
// byte for byte, so a change of wording belongs there too.
constexpr std::array<std::string_view, 12> kPage2 = {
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

template <size_t N>
void ShowPage(const std::array<std::string_view, N>& page) {
  // No row is given, so the lines follow the cursor; the page starts at the top because the caller
  // has just cleared the screen.
  for (std::string_view line : page) DoorPrint(line, {.foreground = kLightCyan, .newLine = true});
}

}  // namespace

void ShowInstructions() {
  DoorClearScreen(0);
  ShowPage(kPage1);
  PressEnterOrExitPrompt();
  // The answer is compared as typed, hence both cases. Any other answer continues to page 2.
  if (door.lastAnswer == "E" || door.lastAnswer == "e") return;
  DoorClearScreen(0);
  ShowPage(kPage2);
  PressEnterPrompt();
  DoorClearScreen(0);
}
