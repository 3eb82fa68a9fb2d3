// The FOSSIL stand-in on a TCP connection (the door started by inetd, systemd
// socket activation or socat): the stream of the standard input/output line,
// spoken to in telnet (see telnet_codec.h). The offers go out when the line is
// made; the client's answers and requests are answered while its keys are read.
// The peer closing or resetting the connection is carrier loss. Neither
// descriptor is closed at Close.
#pragma once

#include <memory>

#include "serial/serial_port.h"

std::unique_ptr<LineBackend> MakeTelnetLine(int inFd = 0, int outFd = 1);
