// The game's variables that live for the whole run.
#pragma once

#include <cstdint>

// The caller's points in this run: 0 at the start, never reset, kept across
// games; a solved puzzle adds 500. It reaches the score board only through "-".
extern int32_t callerScore;

// Back to the start values (tests).
void ResetGameState();
