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
#pragma once

#include <cstdint>
#include <memory>

#include "serial/serial_port.h"

struct LineDescriptors {
  int in = 0;
  int out = 1;
};
std::unique_ptr<LineBackend> OpenRealLine(int16_t port, bool fossil, LineDescriptors fds = {});

// True when the connection on inFd gets telnet (the rule above).
bool SpeaksTelnet(int inFd);
