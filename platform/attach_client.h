// `dvquest --attach [socket]`: the sysop's terminal joined to the local screen a
// headless door offers on its socket (see attach_console.h).
//
// Without a socket name it looks in the current directory for the doors'
// sockets (dvquest-node*.sock): with one door answering it attaches to it, with
// several it lists them (node, caller, socket) and attaches to none.
//
// Only a socket that belongs to the attaching user or to root is used: the
// socket file's owner and the program listening on it (its peer credentials)
// both; any other is refused with what to do instead.
//
// Attached, the terminal on `inFd` (when it is one) is in raw mode. What the
// sysop types goes to the door; what the door sends is read into cells (see
// attach_view.h) and the terminal on `outFd` is drawn from those cells, never
// from the bytes received. It ends when the door closes the connection, when
// the sysop presses kDetachKey, when the input ends, or on SIGHUP, SIGTERM,
// SIGINT or SIGQUIT; the terminal is put back as it was found on every way out,
// a fatal signal included. The detach key is named in one line before the
// screen is drawn, and one line after says how it ended.
//
// Gives 0 (attached and left, or a list shown), or 1 when no door could be
// attached to (said on standard error).
#pragma once

#include <string>

inline constexpr char kDetachKey = 0x1D;  // Ctrl-]

// `socketPath` "" looks for the doors in the current directory.
int RunAttachClient(const std::string& socketPath, int inFd, int outFd);
