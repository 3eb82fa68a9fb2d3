// The game's entry: names, door start-up, greeting, instructions, the game loop.
#pragma once

void RunGame();
