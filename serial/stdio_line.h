// The FOSSIL stand-in: the connection the BBS handed over on standard input and
// output (a pipe, a pty or a socket). A terminal is put in raw mode for the call
// and restored at Close. EOF, EPIPE, EIO or a hang-up is carrier loss.
#pragma once

#include <memory>

#include "serial/serial_port.h"

std::unique_ptr<LineBackend> MakeStdioLine(int inFd = 0, int outFd = 1);
