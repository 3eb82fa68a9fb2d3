/*
 * Builds the long division and keeps its letters and digits in step with the player's key.
 * GeneratePuzzle draws the key and the numbers, WorkOutDivision writes the working in digits, and
 * UnassignDigit then turns these into letters, digit by digit. During play AssignLetter and
 * UnassignDigit swap characters in the same lines, and PuzzleSolved compares the two keys. All of
 * it works on the one global puzzle.
 */
#include "game/puzzle.h"

#include <random>
#include <utility>

#include "platform/platform.h"

Puzzle puzzle;

namespace {

std::mt19937_64 generator;
std::function<double()> injectedDraw;

// Milliseconds since midnight, read once, so two games in the same second still differ.
void SeedFromTimeOfDay() {
  LocalTime t = Os().clock().Now();
  auto msOfDay =
      static_cast<uint32_t>(((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond);
  std::seed_seq seed{msOfDay};
  generator.seed(seed);
}

double Draw() {
  if (injectedDraw) return injectedDraw();
  // The shift keeps 53 bits, as many as a double holds exactly, so the result never rounds up to 1
  // and DrawBelow stays below its range.
  return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

// floor(r * range) for one draw.
int32_t DrawBelow(int32_t range) {
  return static_cast<int32_t>(Draw() * range);
}

// `value` right-aligned in `width` blanks (never cut).
std::string RightAligned(int32_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) >= width) return digits;
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

// The numeric value of a line of blanks and digits.
int32_t LineValue(const std::string& line) {
  int32_t value = 0;
  for (char c : line)
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  return value;
}

// Replaces every `from` with `to` in lines 1..12; the count replaced.
int ReplaceInLines(char from, char to) {
  int replaced = 0;
  for (size_t i = 1; i < puzzle.puzzleLines.size(); ++i) {
    for (char& c : puzzle.puzzleLines[i]) {
      if (c == from) {
        c = to;
        ++replaced;
      }
    }
  }
  return replaced;
}

void WorkOutDivision() {
  auto& lines = puzzle.puzzleLines;
  lines[10] = RightAligned(puzzle.divisor, Puzzle::divisorWidth);
  lines[11] = RightAligned(puzzle.dividend, Puzzle::dividendWidth);
  lines[12] = RightAligned(puzzle.quotient, Puzzle::dividendWidth);
  // Digits are appended below, so text from the previous game has to go first.
  for (int i = 0; i <= 9; ++i) lines[i].clear();

  size_t k = 0;
  for (int column = 1; column <= Puzzle::dividendWidth; ++column) {
    char quotientDigit = lines[12][column - 1];
    int32_t q = quotientDigit == ' ' ? 0 : quotientDigit - '0';
    // Brought down even when the quotient digit is 0; the digit then simply lengthens the current
    // remainder.
    lines[k] += lines[11][column - 1];
    if (q > 0) {
      int32_t partial = LineValue(lines[k]);
      int32_t product = q * puzzle.divisor;
      lines[k + 1] = RightAligned(product, column);
      lines[k + 2] = RightAligned(partial - product, column);
      k += 2;
    }
  }
}

}  // namespace

void GeneratePuzzle() {
  SeedFromTimeOfDay();
  puzzle.answerKey = std::string(10, ' ');
  puzzle.playerKey = std::string(10, ' ');

  for (size_t d = 0; d < 10; ++d) {
    char c;
    do {
      c = static_cast<char>('A' + DrawBelow(26));
    } while (puzzle.answerKey.find(c) != std::string::npos);
    puzzle.answerKey[d] = c;
  }

  int32_t v;
  do {
    v = DrawBelow(9999);
  } while (v < 1000 || v % 10 == 0);
  puzzle.divisor = v;
  do {
    v = DrawBelow(9999999);
  } while (v < 1000000);
  puzzle.dividend = v;
  puzzle.quotient = puzzle.dividend / puzzle.divisor;

  WorkOutDivision();

  // Starting from the full key lets UnassignDigit do the lettering: it replaces each digit by its
  // letter, blanks the position, and puts "*" in both keys for a digit that does not occur. The
  // division must be worked out before this.
  puzzle.playerKey = puzzle.answerKey;
  for (int16_t d = 0; d < 10; ++d) UnassignDigit(d);
}

void AssignLetter(int16_t digit, const std::string& letter) {
  if (digit < 0 || digit > 9 || letter.empty()) return;
  ReplaceInLines(letter[0], static_cast<char>('0' + digit));
  puzzle.playerKey[static_cast<size_t>(digit)] = letter[0];
}

void UnassignDigit(int16_t digit) {
  if (digit < 0 || digit > 9) return;
  size_t d = static_cast<size_t>(digit);
  char letter = puzzle.playerKey[d];
  // The count decides between blank and "*", so the lines have to be searched before the key is
  // changed.
  if (ReplaceInLines(static_cast<char>('0' + digit), letter) > 0) {
    puzzle.playerKey[d] = ' ';
  } else {
    puzzle.playerKey[d] = '*';
    puzzle.answerKey[d] = '*';
  }
}

bool PuzzleSolved() {
  // Positions with "*" are equal in both keys from the start, so the player has to fill just the
  // others.
  return puzzle.playerKey == puzzle.answerKey;
}

void SetRandomDraw(std::function<double()> draw) {
  injectedDraw = std::move(draw);
}

void ResetPuzzle() {
  puzzle = Puzzle{};
  injectedDraw = nullptr;
  generator.seed(std::mt19937_64::default_seed);
}
