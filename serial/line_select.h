// The choice of the caller's line for the real platform (Platform::OpenLine).
//
// fossil: the connection handed over on inFd/outFd (standard input and output).
// It is spoken to in telnet when inFd is a TCP socket (IPv4 or IPv6, stream),
// and used as a raw byte stream when it is a pipe, a pty or a Unix socket. The
// environment variable DVQUEST_TELNET overrides the choice, for a BBS that
// speaks telnet itself on a loopback socket: "1" or "on" for telnet, "0", "off"
// or "raw" for the raw stream (letters in any case); other values are ignored.
//
// Not fossil: the serial device of COM port `port` (tty_line.h); a port
// outside 1..4 or a device that cannot be opened throws RuntimeError 68.
//
// Either way, a line handed over by descriptor (SetHandedLine) comes first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "serial/serial_port.h"

std::unique_ptr<LineBackend> OpenRealLine(int16_t port, bool fossil, int inFd = 0, int outFd = 1);

// True when the connection on inFd gets telnet (the rule above).
bool SpeaksTelnet(int inFd);

// A connection the BBS left open on a descriptor and named in its drop file:
// a serial tty (driven as the direct UART is, the descriptor left open at the
// end) or a stream socket, spoken to in telnet unless DVQUEST_TELNET says raw.
enum class HandedKind { Tty, Socket };
struct HandedLine {
  bool given = false;
  int fd = -1;
  HandedKind kind = HandedKind::Socket;
};
// Taken by every OpenRealLine until set again. When the descriptor is not open
// or not of its kind, OpenRealLine throws RuntimeError 68 whose detail is
// "handle N " + HandedLineProblem.
void SetHandedLine(HandedLine handed);
// "" when fd is open and of the kind; else what is wrong, in words to follow
// "handle N ": "is not open", "is a regular file, not a socket" ...
std::string HandedLineProblem(int fd, HandedKind kind);
