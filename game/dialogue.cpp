/*
 * Runs the caller's side of the game: PlayGame generates a puzzle, then loops over drawing the
 * board, reading one command and acting on it. Answers arrive in door.lastAnswer and must be read
 * before the next question replaces them. ChangeNumber and ChangeLetter edit the global puzzle
 * through AssignLetter and UnassignDigit and leave the final redraw to the loop, which then finds
 * the two keys equal and treats that as a win.
 */
#include "game/dialogue.h"

#include <cctype>

#include "door/call_log.h"
#include "door/input.h"
#include "door/prompts.h"
#include "door/shutdown.h"
#include "game/board.h"
#include "game/game_state.h"
#include "game/puzzle.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "records/door_state.h"
#include "scores/score_board.h"
#include "screen/screen_control.h"
#include "screen/text_output.h"
#include "serial/pause.h"

int16_t showSolutionLocally = 0;

void ResetDialogue() {
  showSolutionLocally = 0;
}

namespace {

void ClearRow(int16_t row) {
  DoorClearToEol(row, 1, 0);
}

// Takes a single key without Enter: the input returns as soon as its one character is in.
void OneKeyQuestion(int16_t echoForeground) {
  DoorInput({.maxLength = 1, .echoForeground = echoForeground, .returnAtMax = true, .echo = true});
}
void LineQuestion(int16_t echoForeground) {
  DoorInput({.echoForeground = echoForeground, .returnAtMax = true, .echo = true});
}

// A refusal on row 22, left standing for about three seconds.
void Message(std::string_view text, int16_t foreground, int16_t blink) {
  DoorPrint(text,
            {.foreground = foreground, .blink = blink, .row = 22, .newLine = true, .centre = true});
  Pause(3);
  ClearRow(22);
}

void RefuseLetter() {
  Message("Not a Valid Letter!", 12, 1);
}

// An empty part is found at position 0 of any text, so the result is true for it. ChangeNumber
// relies on this to skip its second test once the letter has been cleared.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string MainPrompt() {
  ClearRow(20);
  if (showSolutionLocally != 0) {
    Console& console = Os().console();
    console.MoveCursor(1, 1);
    console.Print(puzzle.answerKey);
    console.NewLine();
  }
  DoorPrint("What Number or Letter to change? > ",
            {.foreground = kLightRed, .row = 20, .centre = true});
  OneKeyQuestion(10);
  return UpperCase(door.lastAnswer);
}

void ShowAnswer() {
  ClearRow(22);
  DoorPrint("The correct answer is: " + puzzle.answerKey,
            {.foreground = kLightGreen, .row = 22, .centre = true});
  PressEnterPrompt();
}

// "." on an unsolved puzzle: true when the caller takes it back with "N";
// otherwise the solution is shown and the program ends.
bool QuitDeclined() {
  DoorPrint("Solution is not correct, Quit anyway? [Y/n] > ",
            {.foreground = kWhite, .row = 22, .centre = true});
  LineQuestion(12);
  // Just N in either case declines; Enter alone or any other text goes on to the exit.
  if (UpperCase(door.lastAnswer) == "N") {
    ClearRow(22);
    return true;
  }
  DoorClearScreen(0);
  DoorPrint("The solution was " + puzzle.answerKey,
            {.foreground = kLightGreen, .row = 12, .centre = true});
  DoorNewLines(2);
  DoorExit("Y");
}

// The solved puzzle: the points, then the next game unless the caller says "N".
void Won() {
  ClearRow(20);
  DoorPrint(" * Solution is Correct * You WON 500 Points * ", {.foreground = kWhite,
                                                               .background = kBlue,
                                                               .blink = true,
                                                               .row = 20,
                                                               .newLine = true,
                                                               .centre = true});
  // Wrapped at 32 bits rather than overflowing.
  callerScore = static_cast<int32_t>(static_cast<uint32_t>(callerScore) + 500u);
  PressEnterPrompt();
  DoorPrint("Want another game? [Return=Y] > ", {.foreground = kYellow, .row = 22, .centre = true});
  LineQuestion(15);
  if (UpperCase(door.lastAnswer) == "N") DoorExit("Y");
}

}  // namespace

void ChangeNumber(int16_t digit) {
  // A reference, so the tests in the loop see the blank that UnassignDigit leaves. With a copy,
  // the digit's former letter would be refused as already used.
  std::string& key = puzzle.playerKey;
  if (key[digit] == '*') {
    Message(" [*] = Number NOT in solution", 13, 0);
    return;
  }
  if (key[digit] != ' ') UnassignDigit(digit);
  std::string letter;
  for (;;) {
    ClearRow(21);
    DoorPrint("Change to what letter? [.] = Clear Letter > ",
              {.foreground = kWhite, .row = 21, .centre = true});
    OneKeyQuestion(12);
    letter = UpperCase(door.lastAnswer);
    if (letter == ".") break;
    // Substring tests: "" is in every key, so Enter alone counts as a used letter,
    // and so does the blank of this very digit.
    if (Has(key, letter)) {
      Message("Letter already used!", 12, 1);
      letter.clear();
    }
    // With R already on digit 3, typing r clears the letter above; the empty string then passes
    // this test, so one message appears and the loop asks again.
    if (!Has(puzzle.answerKey, letter)) {
      RefuseLetter();
      letter.clear();
    }
    if (!letter.empty()) break;
  }
  if (letter != ".") AssignLetter(digit, letter);
}

void ChangeLetter(const std::string& letter) {
  if (!Has(puzzle.answerKey, letter)) {
    RefuseLetter();
    return;
  }
  size_t at = puzzle.playerKey.find(letter);
  int16_t digit = at == std::string::npos ? -1 : static_cast<int16_t>(at);
  if (digit != -1) {
    UnassignDigit(digit);
    DrawBoard();
  }
  for (;;) {
    ClearRow(21);
    DoorPrint("Change to what Number? [.] = Clear Number > ",
              {.foreground = kWhite, .row = 21, .centre = true});
    OneKeyQuestion(12);
    std::string answer = door.lastAnswer;
    if (answer.size() == 1 && answer[0] >= '0' && answer[0] <= '9') {
      digit = static_cast<int16_t>(answer[0] - '0');
      // A "*" position is not blank either, so a digit absent from the puzzle gets the same
      // refusal as one in use. The digit just taken back is blank and may be chosen again.
      if (puzzle.playerKey[digit] != ' ') {
        Message("Number is already used!", 12, 1);
        answer.clear();
      }
    } else if (answer == ".") {
      // Needed after a take-back: digit still holds the old position, and the letter would be
      // assigned to it again.
      digit = -1;
    } else {
      answer.clear();
    }
    if (!answer.empty()) break;
  }
  if (digit != -1) AssignLetter(digit, letter);
}

void PlayGame() {
  for (;;) {
    GeneratePuzzle();
    bool redraw = true;
    for (;;) {
      if (redraw) DrawBoard();
      redraw = true;
      // A solved puzzle asks nothing: the dot sends it to the win branch below, with the finished
      // board already drawn. An answer that fits no branch, such as Enter alone, just draws the
      // board and asks again.
      const std::string command = PuzzleSolved() ? "." : MainPrompt();
      if (command.size() == 1 && command[0] >= '0' && command[0] <= '9') {
        ChangeNumber(static_cast<int16_t>(command[0] - '0'));
      } else if (command.size() == 1 && command[0] >= 'A' && command[0] <= 'Z') {
        ChangeLetter(command);
      } else if (command == "!") {
        door.colourOn = door.colourOn == -1 ? 0 : -1;
      } else if (command == "=") {
        ShowAnswer();
        return;
      } else if (command == "-") {
        // RecordScore runs first, since its result is an argument of LogScore.
        LogScore(callerScore, RecordScore(callerScore));
        ShowTopTen();
        ShowLeagueTopTen();
      } else if (command == ".") {
        if (PuzzleSolved()) {
          Won();
          break;
        }
        // A declined quit has written on row 22 alone and cleared it again, so the board can stay
        // as it is.
        redraw = !QuitDeclined();
      }
    }
  }
}
