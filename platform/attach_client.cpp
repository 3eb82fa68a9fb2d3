#include "platform/attach_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

std::atomic<int> g_wakeFd{-1};
std::atomic<int> g_rawFd{-1};
termios g_found;

void OnEndingSignal(int) {
  int fd = g_wakeFd.load();
  if (fd >= 0) {
    ssize_t ignored = ::write(fd, "x", 1);
    (void)ignored;
  }
}

void OnFatalSignal(int sig) {
  int fd = g_rawFd.exchange(-1);
  if (fd >= 0) ::tcsetattr(fd, TCSANOW, &g_found);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

constexpr int kEndingSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kHandled = std::size(kEndingSignals) + std::size(kFatalSignals) + 1;

// The handlers for the client's run; the ones found are put back after it.
class SignalScope {
 public:
  explicit SignalScope(int wakeFd) {
    g_wakeFd.store(wakeFd);
    size_t i = 0;
    for (int sig : kEndingSignals) Install(i++, sig, OnEndingSignal);
    for (int sig : kFatalSignals) Install(i++, sig, OnFatalSignal);
    Install(i, SIGPIPE, SIG_IGN);
  }
  ~SignalScope() {
    for (size_t i = 0; i < kHandled; ++i) ::sigaction(signals_[i], &found_[i], nullptr);
    g_wakeFd.store(-1);
  }
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;

 private:
  void Install(size_t i, int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    signals_[i] = sig;
    ::sigaction(sig, &sa, &found_[i]);
  }
  int signals_[kHandled] = {};
  struct sigaction found_[kHandled] = {};
};

// The sysop's terminal in raw mode for the client's run.
class RawTerminal {
 public:
  explicit RawTerminal(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return;
    g_found = t;
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    g_rawFd.store(fd);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) g_rawFd.store(-1);
  }
  ~RawTerminal() {
    int fd = g_rawFd.exchange(-1);
    if (fd >= 0) ::tcsetattr(fd, TCSANOW, &g_found);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
};

bool WriteAll(int fd, std::string_view bytes, int flags = -1) {
  while (!bytes.empty()) {
    ssize_t n = flags < 0 ? ::write(fd, bytes.data(), bytes.size())
                          : ::send(fd, bytes.data(), bytes.size(), flags);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

int Connect(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(addr.sun_path, path.data(), path.size());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

enum class End { Detached, DoorClosed, InputEnded, Signal };

End Relay(int sock, int inFd, int outFd, int wakeFd, bool& drawn) {
  char buf[4096];
  for (;;) {
    pollfd fds[3] = {{wakeFd, POLLIN, 0}, {sock, POLLIN, 0}, {inFd, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return End::Signal;
    }
    if (fds[0].revents) return End::Signal;
    if (fds[1].revents) {
      ssize_t n = ::read(sock, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return End::DoorClosed;
      std::string_view got(buf, static_cast<size_t>(n));
      drawn = drawn || got.find('\x1b') != std::string_view::npos;
      if (!WriteAll(outFd, got)) return End::InputEnded;  // the terminal is gone
    }
    if (fds[2].revents) {
      ssize_t n = ::read(inFd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return End::InputEnded;
      std::string_view typed(buf, static_cast<size_t>(n));
      size_t detach = typed.find(kDetachKey);
      if (!WriteAll(sock, typed.substr(0, detach), MSG_NOSIGNAL)) return End::DoorClosed;
      if (detach != std::string_view::npos) return End::Detached;
    }
  }
}

}  // namespace

int RunAttachClient(const std::string& socketPath, int inFd, int outFd) {
  int sock = Connect(socketPath);
  if (sock < 0) {
    std::fprintf(stderr, "dvquest: cannot attach to %s: %s\n", socketPath.c_str(),
                 std::strerror(errno));
    return 1;
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(stderr, "dvquest: cannot attach: %s\n", std::strerror(errno));
    ::close(sock);
    return 1;
  }
  End end;
  bool drawn = false;
  {
    SignalScope signals(wake[1]);
    WriteAll(outFd, "Attached to " + socketPath + "; press Ctrl-] to detach.\r\n");
    RawTerminal raw(inFd);
    end = Relay(sock, inFd, outFd, wake[0], drawn);
    // Plain colours, the cursor shown, on a fresh line below the screen.
    if (drawn) WriteAll(outFd, "\x1b[0m\x1b[?25h\x1b[25;1H\r\n");
  }
  ::close(sock);
  ::close(wake[0]);
  ::close(wake[1]);
  const char* said = end == End::DoorClosed ? "The door closed the connection." : "Detached.";
  WriteAll(outFd, std::string(said) + "\r\n");
  return 0;
}
