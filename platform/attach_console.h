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
// The sysop's screen is drawn at most once a frame (kAttachFrameMs): what changes
// within a frame is drawn at its end, so a burst of keys costs one send.
// The door never waits for the sysop: output goes out without blocking, what the
// socket does not take yet is sent later before anything new, and a sysop who
// takes nothing for kAttachDropMs is let go. A sysop who closes the connection is
// simply detached.
//
// Listen() takes the first free name of a row: the name asked for, then the
// same with "-2", "-3" ... before ".sock" (kAttachNames in all), so that two
// doors in one directory that would share a name both offer their screens. A
// door claims a name by a lock on its lock file (AttachLockName), held while it
// listens there: a name another door claims is taken, even before that door
// listens. A claimed name is free when nothing is there, or when a socket is
// there that nobody answers on any more (a door that died left it; it is
// replaced). A live
// socket, or a file that is no socket, is left alone; when its owner or the
// program listening on it is another user, the sysop is told (the notice, see
// MakeAttachConsole). Without a free name, or where the path is too long for a
// socket address, the screen is not offered. A sysop who connects is first
// sent the door's title (ESC ] 2 ; title BEL: node and caller, see
// AttachTitle), then the screen. Restore() says goodbye to an attached sysop,
// closes the socket and removes its file if it is still the one this door made
// (the same file), and gives up the claim, removing the lock file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/console.h"

inline constexpr char kAttachBusy[] = "Another sysop is attached to this door.\r\n";
inline constexpr int64_t kAttachDropMs = 30000;
// The sysop's screen is drawn at most once in this many milliseconds.
inline constexpr int64_t kAttachFrameMs = 10;
inline constexpr int kAttachNames = 32;

using SysopNotice = std::function<void(const std::string& line)>;

// Headless until Listen() is called. `notice` takes what the sysop must be told
// (by default the system log and standard error, see sysop_notice.h).
std::unique_ptr<Console> MakeAttachConsole(SysopNotice notice = nullptr);

// The socket's file name for node `node`, in the door's directory:
// "dvquest-node<N>.sock".
std::string AttachSocketName(int32_t node);
// The lock file that claims a socket's name: the name + ".lock".
std::string AttachLockName(const std::string& socketPath);
// The name Listen() tries at `choice` (1 the name itself, 2 "...-2.sock" ...).
std::string AttachSocketChoice(const std::string& socketPath, int choice);
// The node a socket's file name stands for, or -1 when it is none of these names.
int32_t AttachSocketNode(const std::string& fileName);

// The title a door sends its sysop: "Divquest node <N>: <caller>", the name's
// code page 437 characters in UTF-8 (none of them a control character).
std::string AttachTitle(int32_t node, const std::string& callerName);
// Node and caller from such a title; false when it is not one.
bool ParseAttachTitle(const std::string& title, int32_t& node, std::string& callerName);
