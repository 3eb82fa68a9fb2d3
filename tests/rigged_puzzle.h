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

// The worked example: 5 123 456 / 1 234 = 4 151, letters A..J for 0..9. The
// digit 8 is not in it, so its key reads ABCDEFGH*J.
inline const RiggedPuzzle kWorkedExample{"ABCDEFGHIJ", 1234, 5123456};
inline const std::string kWorkedExampleKey = "ABCDEFGH*J";

// The next GeneratePuzzle calls make these puzzles, in order; one more than
// listed fails the test (and gets some puzzle all the same).
void RigPuzzles(const std::vector<RiggedPuzzle>& puzzles);
