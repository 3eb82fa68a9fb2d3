// Puzzles of the tests' own choosing: the random draws that make GeneratePuzzle
// produce a given division with given letters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RiggedPuzzle {
  std::string letters;  // ten distinct capitals, for the digits 0..9
  int32_t divisor = 0;
  int32_t dividend = 0;
};

// 5 480 941 / 4 459 = 1 229 with QWERTYUIOP for the digits 0..9. The digit 7
// is not in it, so its key reads QWERTYU*OP and "I" is on no board.
inline const RiggedPuzzle kStarPuzzle{"QWERTYUIOP", 4459, 5480941};
inline const std::string kStarPuzzleKey = "QWERTYU*OP";

// The next GeneratePuzzle calls make these puzzles, in order; one more than
// listed fails the test (and gets some puzzle all the same).
void RigPuzzles(const std::vector<RiggedPuzzle>& puzzles);
