// `dvquest --attach <socket>`: the sysop's terminal joined to the local screen a
// headless door offers on its socket (see attach_console.h).
//
// Connects, puts the terminal on `inFd` (when it is one) in raw mode and relays
// both ways: what the sysop types goes to the door, what the door draws is
// written to `outFd`. It ends when the door closes the connection, when the
// sysop presses kDetachKey, when the input ends, or on SIGHUP, SIGTERM, SIGINT
// or SIGQUIT; the terminal is put back as it was found on every way out, a
// fatal signal included. The detach key is named in one line before the screen
// is drawn, and one line after says how it ended. Gives 0, or 1 when the socket
// could not be reached (said on standard error).
#pragma once

#include <string>

inline constexpr char kDetachKey = 0x1D;  // Ctrl-]

int RunAttachClient(const std::string& socketPath, int inFd, int outFd);
