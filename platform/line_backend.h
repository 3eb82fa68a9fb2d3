// What a caller's line offers: the serial operations (serial/) drive one of these,
// and the input wait polls it. The backends themselves live in serial/.
#pragma once

#include <string_view>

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
};
