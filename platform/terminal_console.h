// The real local console.
//
// On the sysop's terminal: the terminal is put in raw mode, the screen model is
// drawn onto it (code page 437 shown as Unicode on a UTF-8 terminal, arrows for
// 24..27, box and block characters), only what changed since the last drawing,
// and the terminal's key sequences are decoded to PC keys. A terminal smaller
// than 80 x 25 gets what fits and one notice. The terminal is always put back as
// it was found.
//
// Headless (the door's controlling terminal is the caller's line): the model is
// kept and nothing is drawn; no keys arrive.
#pragma once

#include <memory>

#include "platform/console.h"

// Takes over the terminal open on `ttyFd` (the descriptor stays the caller's).
// A descriptor that is no terminal gives the headless console.
std::unique_ptr<Console> MakeTerminalConsole(int ttyFd);
std::unique_ptr<Console> MakeHeadlessConsole();

// True when the locale (LC_ALL, LC_CTYPE or LANG, the first one set) names UTF-8.
bool LocaleIsUtf8();

// Puts back the terminal settings saved by the terminal console. Async-signal-safe,
// for the handlers of fatal signals.
void RestoreTerminalFromSignal();
