// Ready-made screens: the continue prompts and the top-ten display.
#pragma once

void PressEnterPrompt();
void PressEnterOrExitPrompt();
void ShowTopTen();
