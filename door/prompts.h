// Ready-made screens: the continue prompts and the top-ten display.
#pragma once

void PressEnterPrompt();
void PressEnterOrExitPrompt();
void ShowTopTen();
// After the board's own top ten, on a board with a league: the league top ten
// (its plain bulletin), then the continue prompt. Nothing without a league.
void ShowLeagueTopTen();
