// The direct-UART stand-in: COM1..COM4 as the serial devices /dev/ttyS0 ..
// /dev/ttyS3, or the device named by the environment variable DVQUEST_COM1 ..
// DVQUEST_COM4 (a USB adapter, a pty for tests).
//
// For the call the device is raw, 8 bits without parity, at the speed the BBS
// set (left as found), with RTS/CTS and XON/XOFF flow control (the door's flow
// control 3). The carrier is the modem's carrier-detect line; a device without
// modem lines (a pty) has carrier until it hangs up (EIO or POLLHUP). SetDtr
// raises or drops DTR where the device has it. Close gives the device its
// settings back as found and closes it; the modem connection stays up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "serial/serial_port.h"

// The device of COM port `port` (1..4), from DVQUEST_COMn or the default.
std::string TtyDevicePath(int16_t port);

// Opens the device as a call would (without waiting for carrier) and closes it
// again: "" when it would do; else what is wrong, in words to follow the path:
// "is not there", "may not be opened by this user (permission)", "is no
// terminal", or the system's own words.
std::string TtyDeviceProblem(const std::string& path);

// The device's modem control lines (TIOCM_* bits). The real ones are the
// device's own; a test may stand in for them on a pty, which has none.
class ModemLines {
 public:
  virtual ~ModemLines() = default;
  // False (errno set) when the device has no modem lines or cannot say.
  virtual bool Get(int fd, int& bits) = 0;
  // Raises or drops `bits`; a device without modem lines ignores it.
  virtual void Set(int fd, int bits, bool on) = 0;
};

// Throws RuntimeError 68 ("Device unavailable") for a port outside 1..4 and for
// a device that cannot be opened or is no terminal. `lines` null: the device's own.
std::unique_ptr<LineBackend> OpenTtyLine(int16_t port, std::unique_ptr<ModemLines> lines = nullptr);
// The same on a terminal the BBS left open on `fd`, which stays open after Close.
std::unique_ptr<LineBackend> MakeHandedTtyLine(int fd, std::unique_ptr<ModemLines> lines = nullptr);
