// The headless console with the local screen offered on a Unix socket.
//
// Under a BBS the door's controlling terminal is the caller's line, or there is
// none: the local screen is kept without being drawn anywhere. Listen() offers it
// on a Unix socket, mode 0600. A sysop who connects (`dvquest --attach`, or any
// raw byte client on a UTF-8 terminal of at least 80 x 25) is sent the whole
// screen at once and then every change, status line included, and what the sysop
// types is read as the local keyboard (decoded as on the sysop's own terminal:
// arrows, F-keys, a lone ESC after its wait). One sysop at a time: a second
// connection is sent kAttachBusy and closed. Attaching and leaving change nothing
// for the call.
//
// The door never waits for the sysop: output goes out without blocking, what the
// socket does not take yet is sent later before anything new, and a sysop who
// takes nothing for kAttachDropMs is let go. A sysop who closes the connection is
// simply detached.
//
// Listen() where a socket file already exists replaces it only when nothing
// answers on it (a door that died left it); a socket held by a live door, or a
// file that is no socket, is left alone and the screen is then not offered; so
// is a path too long for a socket address. Restore() says goodbye to an attached
// sysop, closes the socket and removes its file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/console.h"

inline constexpr char kAttachBusy[] = "Another sysop is attached to this door.\r\n";
inline constexpr int64_t kAttachDropMs = 30000;

// Headless until Listen() is called.
std::unique_ptr<Console> MakeAttachConsole();

// The socket's file name for node `node`, in the door's directory:
// "dvquest-node<N>.sock".
std::string AttachSocketName(int32_t node);
