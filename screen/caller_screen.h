// What the caller's screen holds, kept as the local screen would show it with the
// local display always on. The sysop may switch the local display off (F9), and
// the local screen also carries what only the sysop may see (the answer key, the
// status line); the shell and the chat give the caller back this screen instead.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/screen_model.h"

// Rows 1..23 follow the caller's output; the text window is rows 1..23.
ScreenModel& CallerScreen();
void ResetCallerScreen();
// The caller's screen as 2000 words, in the layout of SaveScreen.
void SaveCallerScreen(std::vector<uint16_t>& buffer);
