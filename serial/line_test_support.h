// Descriptor pairs and timed reads for the tests of the real line backends.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include "serial/serial_port.h"

// One descriptor, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// The program ignores SIGPIPE; so do the tests that write to a closed reader.
inline void IgnoreSigpipe() {
  ::signal(SIGPIPE, SIG_IGN);
}

// A line test: SIGPIPE ignored, the carrier event down before and after.
class LineTest : public ::testing::Test {
 protected:
  LineTest() {
    IgnoreSigpipe();
    ClearCarrierEvent();
  }
  ~LineTest() override { ClearCarrierEvent(); }
};

// The terminal settings a line found are the ones it left.
inline void ExpectSettingsGivenBack(int fd, const termios& before) {
  termios after{};
  ASSERT_EQ(::tcgetattr(fd, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
  for (int i = 0; i < NCCS; ++i) EXPECT_EQ(after.c_cc[i], before.c_cc[i]) << "c_cc " << i;
}

struct FdPair {
  Fd a;  // the door's end (or a pipe's read end)
  Fd b;  // the other end (or a pipe's write end)
};

inline FdPair MakePipe() {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  return {Fd(fds[0]), Fd(fds[1])};
}

inline FdPair MakeSocketPair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
  return {Fd(fds[0]), Fd(fds[1])};
}

// A connected TCP pair on 127.0.0.1: a is the accepted end, as inetd hands it over.
inline FdPair MakeTcpPair() {
  Fd listener(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), 1) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("listen");
  }
  Fd client(::socket(AF_INET, SOCK_STREAM, 0));
  if (::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("connect");
  }
  Fd accepted(::accept(listener.get(), nullptr, nullptr));
  if (accepted.get() < 0) throw std::runtime_error("accept");
  return {std::move(accepted), std::move(client)};
}

// a is the slave (the door's side), b the master (the BBS's side).
inline FdPair MakePty() {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty");
  return {Fd(slave), Fd(master)};
}

inline void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) throw std::runtime_error("write");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Waits up to `timeoutMs` for fd to become readable (bytes, end of file or a hang-up).
inline bool WaitReadable(int fd, int timeoutMs = 2000) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

// Reads until `count` bytes have come or `timeoutMs` has passed.
inline std::string ReadBytes(int fd, size_t count, int timeoutMs = 2000) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got.size() < count) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    end - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buffer[4096];
    size_t want = std::min(sizeof buffer, count - got.size());
    ssize_t n = ::read(fd, buffer, want);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// Everything that arrives until the descriptor has been quiet for `quietMs`.
inline std::string ReadUntilQuiet(int fd, int quietMs = 100) {
  std::string got;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, quietMs) <= 0) return got;
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return got;
    got.append(buffer, static_cast<size_t>(n));
  }
}

// What the caller typed, read from the line as the door reads it, until `count`
// bytes have come or `timeoutMs` has passed.
inline std::string ReadTyped(LineBackend& line, size_t count, int timeoutMs = 2000) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got.size() < count && std::chrono::steady_clock::now() < end) {
    if (line.DataWaiting()) {
      got.push_back(static_cast<char>(line.ReadByte()));
    } else {
      pollfd p{line.PollFd(), POLLIN, 0};
      ::poll(&p, 1, 20);
    }
  }
  return got;
}
