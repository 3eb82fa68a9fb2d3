/*
 * Queues the draws for each puzzle, letters first, then divisor and dividend, and hands them out
 * front to back in place of random numbers.
 */
#include "tests/rigged_puzzle.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "game/puzzle.h"

namespace {

// A draw from [0, 1) that floor(r * range) turns into `value`.
double DrawFor(int32_t value, int32_t range) {
  // The half keeps rounding from tipping the floor: 'Q' is 16, so 16.5 / 26 = 0.6346, and 0.6346 *
  // 26 floors to 16.
  return (value + 0.5) / range;
}

}  // namespace

void RigPuzzles(const std::vector<RiggedPuzzle>& puzzles) {
  // Shared ownership keeps the queue alive after this function returns.
  auto queued = std::make_shared<std::deque<double>>();
  for (const RiggedPuzzle& p : puzzles) {
    for (char c : p.letters) queued->push_back(DrawFor(c - 'A', 26));
    queued->push_back(DrawFor(p.divisor, 9999));
    queued->push_back(DrawFor(p.dividend, 9999999));
  }
  SetRandomDraw([queued, spare = 0.0, reported = false]() mutable {
    if (queued->empty()) {
      if (!reported) ADD_FAILURE() << "a puzzle more than the test rigged";
      reported = true;
      spare += 0.618034;  // still spread, so the generator finishes
      return spare - static_cast<int>(spare);
    }
    double r = queued->front();
    queued->pop_front();
    return r;
  });
}
