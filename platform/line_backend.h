// What a caller's line offers: the serial operations (serial/) drive one of these,
// and the input wait polls it. The backends themselves live in serial/.
#pragma once

#include <string>
#include <string_view>

// What the input wait watches of the caller's line, and what it saw there.
struct LineWatch {
  int inFd = -1;                  // readable when bytes or a hang-up arrive; -1: nothing to watch
  int outFd = -1;                 // watched for a hang-up only; -1 when the same as inFd
  short inSeen = 0, outSeen = 0;  // poll() revents of the two, 0 when not woken by them
  // Which opening of the line the descriptors belong to: a line opened again may
  // have the numbers of the one it replaced, but not its files.
  unsigned opening = 0;
};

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
  // True when every byte taken in has been read, the last read from the device
  // emptied it and no wait has watched the line since: asking the line anything
  // (a key, a hang-up) before the next wait would tell nothing the wait does not.
  virtual bool ReadToItsEnd() const { return false; }
  // What the input wait is to watch of the line, and what it saw there: a
  // hang-up the wait finds is carrier loss. CarrierLost asks the device about a
  // hang-up only when no wait has watched the line since it last asked: a turn
  // that did not wait (keys typed ahead) learns of a hang-up before its key.
  virtual LineWatch Watch() const { return {}; }
  virtual void Watched(const LineWatch& /*seen*/) {}
  // What the line is, for the call log: "telnet socket", "tty /dev/ttyS0"; ""
  // for a plain byte stream.
  virtual std::string Describe() const { return ""; }
};
