// The FOSSIL stand-in: the connection the BBS handed over on standard input and
// output (a pipe, a pty or a socket), as a raw byte stream. A terminal (a pty
// left in cooked mode, as BBS packages commonly hand one over) is put in raw
// mode for the call and given back as found by RestoreStdioTerminals at the end
// of the run (not at Close, which the idle port reset also calls), so that the caller's keys
// arrive one by one, unechoed and untranslated, and what the door sends goes out
// byte for byte. EOF, EPIPE, EIO, ECONNRESET or a hang-up is carrier loss.
// Usable while both descriptors are open; neither is closed at Close.
#pragma once

#include <memory>

#include "serial/serial_port.h"

std::unique_ptr<LineBackend> MakeStdioLine(int inFd = 0, int outFd = 1);

// Gives the terminal settings found by the first stdio line back; idempotent.
void RestoreStdioTerminals();
