// The caller's line: the operations the door calls, over one line backend.
//
// OpenPort picks the backend through the platform: port 0 has no line (sends do
// nothing, CarrierLost gives 0); the FOSSIL stand-in is the connection the BBS
// handed over on standard input and output; the direct UART is a serial tty.
// A backend that finds the caller gone (EOF, EPIPE, EIO, hang-up) raises the
// carrier event; the door looks at it between its own steps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/carrier_event.h"
#include "platform/line_backend.h"

// A backend with no line at all (port 0, local mode).
std::unique_ptr<LineBackend> MakeNoLine();

// The door's serial operations. 16-bit values as the door keeps them.
// The UART settings the door asks for; the real lines keep what the BBS set and
// look only at useFossil (1: the connection on standard input and output).
struct PortSettings {
  int16_t dataBits = 0;
  int16_t parity = 0;
  int32_t speed = 0;
  int16_t flowControl = 0;
  int16_t useFossil = 0;
};
void OpenPort(int16_t port, int16_t& irqOrStatus, const PortSettings& settings);
void ClosePort();
void FlushInput();
int16_t DataWaiting();
int16_t ReadChar();
int16_t CarrierLost();
// Waits up to `milliseconds` for the caller to hang up, watching the line as
// the input wait does (bytes typed meanwhile are left for later); a signal ends
// the wait too. CarrierLost then says whether the caller is gone.
void WatchForHangUp(int64_t milliseconds);
void SetDtr(int16_t on);
// Gathers `outText` for the line: what is gathered goes out in one send when
// the door is about to wait (FlushOutput), when it passes a few KB, and at
// ClosePort. A caller found gone then raises the carrier event as a send does.
void SendString(const std::string& outText);
void FlushOutput();
// True when something waits for FlushOutput.
bool OutputGathered();
// What is sent while no line is open is dropped, except after HoldUntilOpen:
// then it waits, and the next OpenPort sends it first (start-up clears the
// caller's screen before it opens the line). ClosePort drops what waits.
void HoldUntilOpen();

// Either opening speaks to the caller in door.lineCharset (serial/charset_line.h).
// The open backend, or nullptr before OpenPort / after ClosePort.
LineBackend* CurrentLine();
// Installs a backend directly (tests; and OpenPort itself).
void InstallLine(std::unique_ptr<LineBackend> line);

// A send that waits for a full line: a line that has not taken 256 bytes
// within SendGiveUpMs (60 s; the bytes scale with a shorter time) has lost its caller
// (the backend raises the carrier event and sends nothing more); tests shorten it. While it waits, the line asks
// SendWaitShouldEnd (serial/carrier.h) about four times a second.
void SetSendGiveUpMs(int64_t milliseconds);
int64_t SendGiveUpMs();
