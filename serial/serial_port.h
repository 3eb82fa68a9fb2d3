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

#include "platform/platform.h"

class LineBackend {
 public:
  virtual ~LineBackend() = default;
  // True when the line can carry a call (the FOSSIL answer 1954h).
  virtual bool Usable() = 0;
  // True when a received byte waits; never blocks.
  virtual bool DataWaiting() = 0;
  // The next received byte, or -1 at once when none waits.
  virtual int ReadByte() = 0;
  // Sends all bytes in order, waiting for the line; stops early when the caller is gone.
  virtual void Send(std::string_view bytes) = 0;
  virtual bool CarrierLost() = 0;
  virtual void FlushInput() = 0;
  virtual void SetDtr(bool on) = 0;
  // Hands the line back as it was found; the connection stays up.
  virtual void Close() = 0;
  // Readable when bytes (or a hang-up) arrive, for the input wait; -1 when none.
  virtual int PollFd() const { return -1; }
  // True when received bytes are already taken in, so no wait is needed for them.
  virtual bool TakenIn() const { return false; }
  // True when every byte taken in has been read and the last read from the
  // device emptied it: asking again before the input wait would find nothing.
  virtual bool ReadToItsEnd() const { return false; }
  // What the input wait is to watch of the line, and what it saw there: a
  // hang-up the wait finds is carrier loss. Once the wait watches a line,
  // CarrierLost no longer asks the device about hang-ups on every call.
  virtual LineWatch Watch() const { return {}; }
  virtual void Watched(const LineWatch& /*seen*/) {}
};

// A backend with no line at all (port 0, local mode).
std::unique_ptr<LineBackend> MakeNoLine();

// The door's serial operations. 16-bit values as the door keeps them.
void OpenPort(int16_t port, int16_t& irqOrStatus, int16_t dataBits, int16_t parity, int32_t speed,
              int16_t flowControl, int16_t useFossil);
void ClosePort();
void FlushInput();
int16_t DataWaiting();
int16_t ReadChar();
int16_t CarrierLost();
void SetDtr(int16_t on);
void SendString(const std::string& outText);

// The open backend, or nullptr before OpenPort / after ClosePort.
LineBackend* CurrentLine();
// Installs a backend directly (tests; and OpenPort itself).
void InstallLine(std::unique_ptr<LineBackend> line);

// The carrier event. Raised by a backend or a signal handler (async-signal-safe),
// taken by the door between its own steps.
void RaiseCarrierEvent();
bool CarrierEventRaised();
void ClearCarrierEvent();
