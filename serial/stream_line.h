// What the real line backends share: a byte stream over an input and an output
// file descriptor (the same one for a socket or a tty).
//
// Both descriptors are switched to non-blocking for the call and their flags
// given back at Close. Reads never wait: DataWaiting takes what the kernel holds
// into a small buffer. Send writes everything, waiting in poll() while the line
// is full, and gives up as soon as the caller is gone, when the full line has
// not taken 256 bytes within SendGiveUpMs (60 s; see StallCount), or when the
// door's SendWaitShouldEnd says so (then nothing more is sent at all). End of file, EPIPE, EIO,
// ECONNRESET, a hang-up or an error on either descriptor mean the caller is gone:
// CarrierLost() then stays true and the carrier event is raised once.
//
// A backend refines the stream through the protected hooks: Decode turns what
// arrived into what the caller typed (telnet strips its commands there), Encode
// does the reverse for what is sent, DeviceCarrierDown reads a modem's carrier
// line, Release hands the device back at Close.
#pragma once

#include <termios.h>

#include <cstdint>

#include <string>
#include <string_view>

#include "serial/serial_port.h"

// The give-up rule of a send that waits for a full line: the line has lost its
// caller when, within the give-up time (SendGiveUpMs, a minute), it has not
// taken kLeastBytesPerMinute (scaled to a shorter time) since the count began
// or last reached that many. The count begins when the line is first found
// full. What the line took is what each write handed to the kernel; a waiting
// send writes again at every wake, so any room the caller's reading makes is
// counted within a quarter of a second. A caller whose client reads nothing,
// whose line still takes a few bytes now and then, is let go a minute after it
// last took 256. A caller at 300 bit/s (30 bytes a second) is kept as long as
// its line hands the door room at least once a minute: a serial port does so
// byte by byte, TCP as the caller's window reopens (with a 536-byte segment
// and a small receive buffer, after about 1,600 bytes read). A line that holds
// its room back longer looks the same as a caller who reads nothing and is let
// go: a pty, whose room comes back in steps of about 2 KB read (over a minute
// at 30 bytes a second), or a TCP client with a large receive buffer.
class StallCount {
 public:
  static constexpr uint64_t kLeastBytesPerMinute = 256;
  void Stalled(int64_t nowMs);
  void Taken(size_t bytes, int64_t nowMs, int64_t giveUpMs);
  bool GivesUp(int64_t nowMs, int64_t giveUpMs) const;
  bool Counting() const { return sinceMs_ >= 0; }
  // The line took a whole send at once: no count until it is full again.
  void Reset() { sinceMs_ = -1; }

 private:
  int64_t sinceMs_ = -1;
  uint64_t bytes_ = 0;
};

class StreamLine : public LineBackend {
 public:
  // The descriptors stay open after Close unless the backend's Release closes them.
  StreamLine(int inFd, int outFd);
  ~StreamLine() override;
  StreamLine(const StreamLine&) = delete;
  StreamLine& operator=(const StreamLine&) = delete;

  bool Usable() override;
  bool DataWaiting() override;
  int ReadByte() override;
  void Send(std::string_view bytes) override;
  bool CarrierLost() override;
  void FlushInput() override;
  void SetDtr(bool) override {}
  // Idempotent; afterwards every operation does nothing.
  void Close() override;
  int PollFd() const override { return closed_ ? -1 : inFd_; }
  bool TakenIn() const override { return !closed_ && readPos_ < typed_.size(); }
  bool ReadToItsEnd() const override { return drained_ && !waited_ && !TakenIn(); }
  LineWatch Watch() const override;
  void Watched(const LineWatch& seen) override;

 protected:
  virtual void Decode(std::string_view raw, std::string& typed) { typed.append(raw); }
  virtual void Encode(std::string_view bytes, std::string& wire) { wire.append(bytes); }
  virtual bool DeviceCarrierDown() { return false; }
  // Called once by Close, after the descriptors' flags are back. A backend with
  // a Release calls Close in its own destructor, so that it still runs.
  virtual void Release() {}

  // Writes bytes as they are, without Encode.
  void WriteRaw(std::string_view wire);
  void MarkLost(CarrierCause cause = CarrierCause::Lost);
  bool lost() const { return lost_; }
  bool closed() const { return closed_; }
  int inFd() const { return inFd_; }
  int outFd() const { return outFd_; }

 private:
  // Reads what is waiting through Decode into `typed`, at most `rounds` reads,
  // stopping once something was typed when `untilTyped`, and after a short read
  // (the device had no more). True when the device was read empty.
  bool ReadWaiting(std::string& typed, int rounds, bool untilTyped);
  // Waits until the output can take bytes or a quarter of a second has passed;
  // false when the caller is gone or the wait was ended.
  bool WaitWritable();
  void CheckHangUp();

  int inFd_;
  int outFd_;
  unsigned opening_;  // this line's number among the lines opened in this run
  int inFlags_ = -1;
  int outFlags_ = -1;
  bool outIsSocket_ = false;
  bool oneFile_ = false;  // input and output are one open file (a socket on 0 and 1)
  bool watched_ = false;  // a wait watched for hang-ups since CarrierLost last asked
  bool drained_ = false;  // the last read emptied the device; nothing read since
  bool waited_ = false;   // a wait watched the line since it was last read
  bool lost_ = false;
  bool closed_ = false;
  bool silenced_ = false;  // the door ended a send's wait: nothing more is sent
  std::string typed_;
  size_t readPos_ = 0;
  std::string wire_;  // what Send is writing
  StallCount stall_;
};

// A terminal's settings, changed for the call and given back afterwards.
class SavedTerminal {
 public:
  // Saves the settings of fd and applies `change` to them; false (and nothing
  // changed) when fd is not a terminal.
  bool Take(int fd, void (*change)(termios&));
  void GiveBack();
  bool taken() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  termios saved_{};
};

// tcsetattr that also works from a background process group (SIGTTOU held back).
bool SetTerminal(int fd, const termios& settings);
