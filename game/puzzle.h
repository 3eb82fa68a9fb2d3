// The current game's long division and its letter key.
//
// One Puzzle at a time, overwritten by every GeneratePuzzle. Outside generation,
// lines 1..12 hold only blanks, upper-case letters and the digit characters of
// the digits the player has assigned; line 0 is a working value, never shown
// and never turned into letters. Position d of answerKey and playerKey belongs
// to digit d; "*" marks a digit that occurs nowhere in the displayed lines (at
// the same positions in both keys). Nothing here can fail.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

struct Puzzle {
  static constexpr int16_t divisorWidth = 4;
  static constexpr int16_t dividendWidth = 7;

  int32_t divisor = 0;   // 1000..9998, last digit never 0
  int32_t dividend = 0;  // 1 000 000..9 999 998
  int32_t quotient = 0;  // dividend / divisor, 100..9999
  // Position d: the letter standing for digit d, or "*".
  std::string answerKey = std::string(10, ' ');
  // Position d: blank (not assigned), the player's letter, or "*".
  std::string playerKey = std::string(10, ' ');
  // 0 first partial dividend (hidden); 1,3,5,7 products; 2,4,6,8 remainders with
  // the digits brought down; 9 empty; 10 divisor; 11 dividend; 12 quotient.
  // Column i of every line stands under column i of the dividend.
  std::array<std::string, 13> puzzleLines;
};

extern Puzzle puzzle;

// A new puzzle: the random source is seeded afresh from the time of day, ten
// distinct letters are drawn, then the divisor and the dividend; the division is
// worked out and every digit of lines 1..12 is turned into its letter.
void GeneratePuzzle();

// Every occurrence of `letter` in lines 1..12 becomes the digit character of
// `digit` (0..9), and playerKey position `digit` becomes `letter`. The caller
// makes sure that position is blank and the letter is in answerKey, not in
// playerKey.
void AssignLetter(int16_t digit, const std::string& letter);

// The reverse: the digit character of `digit` in lines 1..12 becomes the letter
// at playerKey position `digit`, and that position becomes blank; when the digit
// occurs nowhere, that position of both keys becomes "*". Called only when the
// position holds a letter.
void UnassignDigit(int16_t digit);

// True when playerKey equals answerKey.
bool PuzzleSolved();

// The random source: a uniform draw from [0, 1). A test may install its own
// sequence; an empty function restores the seeded generator.
void SetRandomDraw(std::function<double()> draw);

// Back to the start values, the seeded generator included (tests).
void ResetPuzzle();
