// The rules of the game on two pages, shown when the caller asks for them
// before the first game. "E" at the prompt after page 1 leaves at once (the
// screen is then left as it is; the first board clears it).
#pragma once

void ShowInstructions();
