// The choice of the caller's line for the real platform (Platform::OpenLine).
//
// fossil: the connection handed over on fds (standard input and output).
// It is spoken to in telnet when fds.in is a TCP socket (IPv4 or IPv6, stream),
// and used as a raw byte stream when it is a pipe, a pty or a Unix socket. The
// environment variable DVQUEST_TELNET overrides the choice, for a BBS that
// speaks telnet itself on a loopback socket: "1" or "on" for telnet, "0", "off"
// or "raw" for the raw stream (letters in any case); other values are ignored.
//
// Not fossil: the serial device of COM port `port` (tty_line.h); a port
// outside 1..4 or a device that cannot be opened throws RuntimeError 68.
//
// Either way, a line DOOR32.SYS hands over by descriptor (door.lineHandedOver)
// comes first: a serial tty for comm type 1, else a socket. When the descriptor
// is not open or not of its kind, RuntimeError 68 whose detail is "handle N " +
// HandedLineProblem.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "serial/serial_port.h"

struct LineDescriptors {
  int in = 0;
  int out = 1;
};
std::unique_ptr<LineBackend> OpenRealLine(int16_t port, bool fossil, LineDescriptors fds = {});

// True when the connection on inFd gets telnet (the rule above).
bool SpeaksTelnet(int inFd);

// How a socket DOOR32.SYS hands over is spoken to: in telnet, unless its peer
// is a loopback address: then a BBS relays the caller (Synchronet does) and
// speaks telnet to the caller itself, so the door sends no negotiation and 255
// is a byte like any other. DVQUEST_TELNET overrides either way. `why` names
// what decided, for the sysop's check.
struct TelnetChoice {
  bool telnet = true;
  std::string why;
};
TelnetChoice HandedSocketTelnet(int fd);
// True for 127.0.0.0/8, ::1 and 127.x.y.z mapped into IPv6.
bool IsLoopbackAddress(const struct sockaddr* address);

// A connection the BBS left open on a descriptor: a serial tty (driven as the
// direct UART is, the descriptor left open at the end) or a stream socket,
// spoken to in telnet unless DVQUEST_TELNET says raw.
enum class HandedKind { Tty, Socket };
// "" when fd is open and of the kind; else what is wrong, in words to follow
// "handle N ": "is not open", "is a regular file, not a socket" ...
std::string HandedLineProblem(int fd, HandedKind kind);
// Notes which descriptors the program was started with (one listing of
// /proc/self/fd), before it opens any of its own: a handle that was not open then is "not open", even when one of the
// door's own files has taken its number since. Without the note, only what is
// open now counts.
void NoteInheritedDescriptors();
