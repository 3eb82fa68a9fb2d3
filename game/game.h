// The game's entry: names, door start-up, greeting, instructions, the game loop.
#pragma once

void RunGame();

// The game's names in the door's records (programName, shortName, ...); the
// score files and the league's are named after them.
void SetGameNames();
