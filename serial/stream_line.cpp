#include "serial/stream_line.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/clock.h"
#include "serial/carrier.h"

namespace {

constexpr size_t kChunk = 4096;
// Reads per DataWaiting: enough to get past a burst of telnet commands, bounded
// so that a flood cannot hold the door.
constexpr int kReadRounds = 16;
// Send wakes this often while the line is full, to notice a dropped carrier or
// SIGHUP and to write again.
constexpr int kSendWaitMs = 250;

unsigned linesOpened = 0;

bool Gone(short revents) {
  return (revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) != 0;
}

}  // namespace

StreamLine::StreamLine(int inFd, int outFd) : inFd_(inFd), outFd_(outFd), opening_(++linesOpened) {
  // Both flags are read before either is changed: the two descriptors may share
  // one open file, and Close must give back what was found.
  inFlags_ = ::fcntl(inFd_, F_GETFL);
  outFlags_ = ::fcntl(outFd_, F_GETFL);
  if (inFlags_ != -1) ::fcntl(inFd_, F_SETFL, inFlags_ | O_NONBLOCK);
  if (outFlags_ != -1) ::fcntl(outFd_, F_SETFL, outFlags_ | O_NONBLOCK);
  int type = 0;
  socklen_t length = sizeof type;
  outIsSocket_ = ::getsockopt(outFd_, SOL_SOCKET, SO_TYPE, &type, &length) == 0;
  // A screen goes out in one send: on TCP its last segment must not wait for
  // the caller's delayed acknowledgement of the one before (Nagle). A socket of
  // another kind refuses the option, and nothing changes.
  if (outIsSocket_) {
    int on = 1;
    ::setsockopt(outFd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  struct stat in {};
  struct stat out {};
  oneFile_ = inFd_ == outFd_ || (::fstat(inFd_, &in) == 0 && ::fstat(outFd_, &out) == 0 &&
                                 in.st_dev == out.st_dev && in.st_ino == out.st_ino);
}

StreamLine::~StreamLine() {
  if (!closed_) {
    closed_ = true;
    if (outFlags_ != -1) ::fcntl(outFd_, F_SETFL, outFlags_);
    if (inFlags_ != -1) ::fcntl(inFd_, F_SETFL, inFlags_);
  }
}

void StreamLine::Close() {
  if (closed_) return;
  closed_ = true;
  if (outFlags_ != -1) ::fcntl(outFd_, F_SETFL, outFlags_);
  if (inFlags_ != -1) ::fcntl(inFd_, F_SETFL, inFlags_);
  typed_.clear();
  readPos_ = 0;
  Release();
}

bool StreamLine::Usable() {
  return !closed_ && ::fcntl(inFd_, F_GETFD) != -1 && ::fcntl(outFd_, F_GETFD) != -1;
}

void StreamLine::MarkLost(CarrierCause cause) {
  lost_ = true;
  RaiseCarrierEvent(cause);
}

bool StreamLine::ReadWaiting(std::string& typed, int rounds, bool untilTyped) {
  char buffer[kChunk];
  for (int round = 0; round < rounds && !lost_ && !(untilTyped && !typed.empty()); ++round) {
    ssize_t n = ::read(inFd_, buffer, sizeof buffer);
    if (n > 0) {
      Decode(std::string_view(buffer, static_cast<size_t>(n)), typed);
      // Less than asked for: the device holds no more now, and a read on to
      // EAGAIN would only say so again.
      if (static_cast<size_t>(n) < sizeof buffer) return true;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // End of file (the other end closed), EIO (hang-up), ECONNRESET ...
    if (n == 0 || errno != EINTR) MarkLost();
  }
  return false;
}

bool StreamLine::DataWaiting() {
  if (closed_) return false;
  if (readPos_ < typed_.size()) return true;
  if (!lost_ && DeviceCarrierDown()) MarkLost();
  if (lost_) {
    RaiseCarrierEvent();
    return false;
  }
  typed_.clear();
  readPos_ = 0;
  waited_ = false;
  drained_ = ReadWaiting(typed_, kReadRounds, true);
  return readPos_ < typed_.size();
}

int StreamLine::ReadByte() {
  if (!DataWaiting()) return -1;
  return static_cast<unsigned char>(typed_[readPos_++]);
}

void StreamLine::FlushInput() {
  if (closed_) return;
  typed_.clear();
  readPos_ = 0;
  drained_ = false;
  // What is already here is read and dropped; Decode still sees it, so telnet
  // keeps its place in the stream and still answers what was asked.
  std::string dropped;
  ReadWaiting(dropped, 4 * kReadRounds, false);
}

LineWatch StreamLine::Watch() const {
  LineWatch watch;
  if (closed_ || lost_) return watch;
  watch.inFd = inFd_;
  if (!oneFile_) watch.outFd = outFd_;
  watch.opening = opening_;
  return watch;
}

void StreamLine::Watched(const LineWatch& seen) {
  if (closed_) return;
  watched_ = true;
  waited_ = true;
  if ((seen.inSeen & POLLIN) != 0) drained_ = false;
  if (!lost_ && (Gone(seen.inSeen) || Gone(seen.outSeen))) MarkLost();
}

void StreamLine::CheckHangUp() {
  pollfd fds[2] = {{inFd_, POLLRDHUP, 0}, {outFd_, 0, 0}};
  nfds_t count = oneFile_ ? 1 : 2;
  if (::poll(fds, count, 0) <= 0) return;
  if (Gone(fds[0].revents) || (count == 2 && Gone(fds[1].revents))) MarkLost();
}

bool StreamLine::CarrierLost() {
  if (closed_) return lost_;
  if (!lost_) {
    if (DeviceCarrierDown()) {
      MarkLost();
    } else if (!watched_) {
      CheckHangUp();
    }
  }
  // The next question finds out for itself, unless a wait watches the line first.
  watched_ = false;
  return lost_;
}

void StreamLine::Send(std::string_view bytes) {
  if (closed_ || silenced_ || bytes.empty()) return;
  if (lost_) {
    RaiseCarrierEvent();
    return;
  }
  wire_.clear();  // kept from send to send: no allocation for each key's echo
  Encode(bytes, wire_);
  WriteRaw(wire_);
}

void StallCount::Stalled(int64_t nowMs) {
  if (sinceMs_ >= 0) return;
  sinceMs_ = nowMs;
  bytes_ = 0;
}

void StallCount::Taken(size_t bytes, int64_t nowMs, int64_t giveUpMs) {
  if (sinceMs_ < 0) return;
  bytes_ += bytes;
  uint64_t least = kLeastBytesPerMinute * static_cast<uint64_t>(giveUpMs) / 60000;
  if (bytes_ < (least < 1 ? 1 : least)) return;
  sinceMs_ = nowMs;  // a slow reader, but a reader: the count starts again
  bytes_ = 0;
}

bool StallCount::GivesUp(int64_t nowMs, int64_t giveUpMs) const {
  return sinceMs_ >= 0 && nowMs - sinceMs_ >= giveUpMs;
}

bool StreamLine::WaitWritable() {
  stall_.Stalled(MonotonicMs());
  if (stall_.GivesUp(MonotonicMs(), SendGiveUpMs())) {
    MarkLost(CarrierCause::Stalled);  // reading (next to) nothing is as gone as hung up
    return false;
  }
  // One wait, then the caller writes again whether or not poll() said so: a
  // TCP socket reports POLLOUT only once about a third of its send buffer is
  // free, and a slow reader's window reopens by less than that. The write
  // takes whatever room there is, and the stall count sees it.
  pollfd out = {outFd_, POLLOUT, 0};
  int ready = ::poll(&out, 1, kSendWaitMs);
  if ((ready < 0 && errno != EINTR) || (ready > 0 && Gone(out.revents))) {
    MarkLost();
    return false;
  }
  if (ready > 0 && (out.revents & POLLOUT) != 0) return true;
  if (DeviceCarrierDown()) {
    MarkLost();
    return false;
  }
  if (CarrierEventRaised()) return false;  // SIGHUP: the caller hung up
  if (SendWaitShouldEnd()) {
    silenced_ = true;
    return false;
  }
  return true;
}

void StreamLine::WriteRaw(std::string_view wire) {
  size_t done = 0;
  bool stalled = false;
  while (done < wire.size() && !lost_ && !closed_ && !silenced_) {
    if (DeviceCarrierDown()) {
      MarkLost();
      return;
    }
    const char* from = wire.data() + done;
    size_t left = wire.size() - done;
    // A socket is written with MSG_NOSIGNAL so a reset peer cannot raise SIGPIPE.
    ssize_t n =
        outIsSocket_ ? ::send(outFd_, from, left, MSG_NOSIGNAL) : ::write(outFd_, from, left);
    if (n > 0) {
      done += static_cast<size_t>(n);
      if (stall_.Counting()) stall_.Taken(static_cast<size_t>(n), MonotonicMs(), SendGiveUpMs());
    } else if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      stalled = true;
      if (!WaitWritable()) return;
    } else if (errno != EINTR) {
      MarkLost();  // EPIPE, EIO, ECONNRESET, ...
    }
  }
  // Taken whole at once: the caller keeps up, and the count starts again at
  // the next full line.
  if (!stalled) stall_.Reset();
}

bool SetTerminal(int fd, const termios& settings) {
  sigset_t ttou;
  sigset_t previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &ttou, &previous);
  int result;
  do {
    result = ::tcsetattr(fd, TCSANOW, &settings);
  } while (result != 0 && errno == EINTR);
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  return result == 0;
}

bool SavedTerminal::Take(int fd, void (*change)(termios&)) {
  if (::tcgetattr(fd, &saved_) != 0) return false;
  termios settings = saved_;
  change(settings);
  fd_ = fd;
  SetTerminal(fd, settings);
  return true;
}

void SavedTerminal::GiveBack() {
  if (fd_ < 0) return;
  SetTerminal(fd_, saved_);
  fd_ = -1;
}
