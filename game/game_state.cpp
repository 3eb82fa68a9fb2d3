/*
 * Defines the caller's running score and resets it to zero.
 */
#include "game/game_state.h"

int32_t callerScore = 0;

void ResetGameState() {
  callerScore = 0;
}
