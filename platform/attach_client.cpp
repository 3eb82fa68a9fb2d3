/*
 * Runs the sysop's side of an attach: finds a door's socket, checks who owns it, then relays keys
 * one way and screen the other. RunAttachClient connects to the socket it is given, or has
 * AttachHere search the directory, which attaches to a lone door and otherwise lists the doors by
 * their titles. Either way Attach sets up signals and raw mode around Relay, the poll loop, and
 * undoes them before the closing line is written. Bytes from the door pass through Take into the
 * Door's view, and the painter draws from that. The signal handlers share only the globals below
 * with the rest.
 */
#include "platform/attach_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/attach_console.h"
#include "platform/attach_view.h"
#include "platform/screen_painter.h"
#include "platform/terminal_console.h"

namespace {

// Write end of Attach's pipe while a SignalScope lives, otherwise -1. Atomic because a handler may
// read it at any moment.
std::atomic<int> g_wakeFd{-1};
std::atomic<int> g_rawFd{-1};
// The settings to put back. They mean something only while g_rawFd is not -1, so they are filled
// in before that descriptor is published.
termios g_found;

// Only wakes Relay's poll: the cleanup needs calls that are not allowed in a handler. The byte is
// not read back, since a readable pipe is the whole message, and the pipe is non-blocking, so
// repeated signals cannot hang here.
void OnEndingSignal(int) {
  int fd = g_wakeFd.load();
  if (fd >= 0) {
    ssize_t ignored = ::write(fd, "x", 1);
    (void)ignored;
  }
}

void OnFatalSignal(int sig) {
  // The exchange lets just one of this handler and ~RawTerminal restore the terminal. The signal
  // is blocked while its handler runs, so the raise below takes effect on return, with the default
  // action.
  int fd = g_rawFd.exchange(-1);
  if (fd >= 0) ::tcsetattr(fd, TCSANOW, &g_found);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

constexpr int kEndingSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// 4 ending + 5 fatal + 1 for SIGPIPE = 10 slots; a signal added to either array gets its slot by
// itself.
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
    // The old handlers return before g_wakeFd is cleared, and Attach closes the pipe only after
    // this destructor, so no handler writes to a closed descriptor.
    for (size_t i = 0; i < kHandled; ++i) ::sigaction(signals_[i], &found_[i], nullptr);
    g_wakeFd.store(-1);
  }
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;

 private:
  void Install(size_t i, int sig, void (*handler)(int)) {
    // sa_flags stays 0, without SA_RESTART: an interrupted read or write may give EINTR, which the
    // loops below must handle.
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
    // Not a terminal (a pipe or file, say): g_rawFd stays -1 and the destructor has nothing to
    // undo.
    if (::tcgetattr(fd, &t) != 0) return;
    g_found = t;
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    // Published before the mode changes, so a fatal signal arriving between the two calls still
    // restores the terminal.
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

// Negative `flags` means write(), for any descriptor; otherwise send() with those flags, for
// sockets only. Short writes go on from where they stopped; a result of 0 counts as failure, so
// the loop cannot spin.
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

bool AllowedUid(uid_t uid) {
  return uid == 0 || uid == ::getuid();
}

std::string Refusal(const std::string& path, const char* what, uid_t uid) {
  std::string u = std::to_string(uid);
  return "dvquest: will not attach to " + path + ": " + what + " belongs to uid " + u +
         ", neither you (uid " + std::to_string(::getuid()) +
         ") nor root; attach as that user: sudo -u '#" + u + "' dvquest --attach " + path + "\n";
}

// Connects to a door's socket when the file and its listener belong to the
// attaching user or root. -1 with `why` (a line for standard error) otherwise;
// `stale` tells a socket nobody answers on.
int Connect(const std::string& path, std::string& why, bool* stale = nullptr) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // `>=` keeps room for the closing zero: with Linux's 108-byte sun_path, 107 characters is the
  // longest name. The zeroed addr supplies that byte.
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    why = "dvquest: cannot attach to " + path + ": the name is too long for a socket\n";
    return -1;
  }
  std::memcpy(addr.sun_path, path.data(), path.size());
  struct stat st {};
  // lstat does not follow links, so a symbolic link to a socket is refused as well.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
    int e = errno;
    why = "dvquest: cannot attach to " + path + ": " +
          (S_ISSOCK(st.st_mode) || e != 0 ? std::strerror(e) : "not a socket") +
          " (is the door running in this directory?)\n";
    return -1;
  }
  if (!AllowedUid(st.st_uid)) {
    why = Refusal(path, "the socket file", st.st_uid);
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // Kept before close(), which may change errno.
    int e = errno;
    if (fd >= 0) ::close(fd);
    if (stale != nullptr) *stale = e == ECONNREFUSED;
    why = "dvquest: cannot attach to " + path + ": " + std::strerror(e) +
          (e == ECONNREFUSED ? " (the door that made it has ended)" : "") + "\n";
    return -1;
  }
  ucred peer{};
  socklen_t length = sizeof peer;
  // The file's owner does not tell who is listening, so the kernel's record of the peer is checked
  // too, before a byte is read or sent.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || !AllowedUid(peer.uid)) {
    why = Refusal(path, "the program listening on it", peer.uid);
    ::close(fd);
    return -1;
  }
  return fd;
}

// A connection to one door, read into cells.
struct Door {
  // Door does not close its descriptor; whoever connected it does. That is what lets doors be
  // moved about in a vector.
  Door(std::string socketPath, int connected) : path(std::move(socketPath)), fd(connected) {}
  std::string path;
  int fd = -1;
  AttachView view;
  std::string head;  // the first bytes, until they are known to be no busy notice
  bool busy = false;
  bool closed = false;
};

// Takes what the door sent: a busy notice is recognised whole, everything else
// goes into the cells. False when the connection ended.
bool Take(Door& door, std::string_view got) {
  // A door's greeting starts with ESC, the busy notice with a letter, so only text before the
  // title is held back in `head`. "Another sys" could still be the notice and waits; if "tem"
  // follows, it no longer matches and all 14 bytes are fed at once.
  if (!door.head.empty() || (!got.empty() && got[0] != '\x1b' && door.view.title().empty())) {
    door.head.append(got);
    std::string_view busy = kAttachBusy;
    if (door.head == busy) {
      door.busy = true;
      return false;
    }
    if (busy.substr(0, std::min(busy.size(), door.head.size())) == door.head) return true;
    // `got` now points into door.head, so the clear must come after Feed.
    got = door.head;
    door.view.Feed(got);
    door.head.clear();
    return true;
  }
  door.view.Feed(got);
  return true;
}

// Reads what is there; false when the door closed the connection.
bool ReadDoor(Door& door) {
  char buf[4096];
  ssize_t n = ::read(door.fd, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  // 0 is the door's end of the stream; a hangup seen by poll arrives here the same way, after any
  // bytes still queued.
  if (n <= 0) return false;
  return Take(door, std::string_view(buf, static_cast<size_t>(n)));
}

enum class End { Detached, DoorClosed, InputEnded, Signal, Busy };

End Relay(Door& door, int inFd, int outFd, int wakeFd, ScreenPainter& painter) {
  char buf[4096];
  for (;;) {
    pollfd fds[3] = {{wakeFd, POLLIN, 0}, {door.fd, POLLIN, 0}, {inFd, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return End::Signal;
    }
    // Tested first, so a busy door cannot delay an ending signal. Any revents counts, POLLHUP and
    // POLLERR too.
    if (fds[0].revents) return End::Signal;
    if (fds[1].revents) {
      if (!ReadDoor(door)) return door.busy ? End::Busy : End::DoorClosed;
      if (!WriteAll(outFd, painter.Paint(door.view.screen()))) return End::InputEnded;
    }
    if (fds[2].revents) {
      ssize_t n = ::read(inFd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return End::InputEnded;
      std::string_view typed(buf, static_cast<size_t>(n));
      size_t detach = typed.find(kDetachKey);
      // Keys before the detach key still reach the door and the rest is dropped: "ab", Ctrl-],
      // "cd" sends "ab". Without the key, npos makes substr take everything.
      if (!WriteAll(door.fd, typed.substr(0, detach), MSG_NOSIGNAL)) return End::DoorClosed;
      if (detach != std::string_view::npos) return End::Detached;
    }
  }
}

int Attach(Door& door, int inFd, int outFd) {
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(stderr, "dvquest: cannot attach: %s\n", std::strerror(errno));
    return 1;
  }
  ScreenPainter painter(LocaleIsUtf8());
  winsize ws{};
  if (::ioctl(outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    painter.SetSize(ws.ws_row, ws.ws_col);
  End end;
  {
    // Declared before RawTerminal and so destroyed after it: the handlers stay in place until the
    // terminal is back as it was.
    SignalScope signals(wake[1]);
    WriteAll(outFd, "Attached to " + door.path + "; press Ctrl-] to detach.\r\n");
    RawTerminal raw(inFd);
    if (painter.Changed(door.view.screen()) && !door.view.title().empty())
      WriteAll(outFd, painter.Paint(door.view.screen()));
    end = Relay(door, inFd, outFd, wake[0], painter);
    if (painter.DrawnAny()) WriteAll(outFd, painter.LeavingBytes());
  }
  ::close(wake[0]);
  ::close(wake[1]);
  const char* said = end == End::Busy         ? kAttachBusy
                     : end == End::DoorClosed ? "The door closed the connection.\r\n"
                                              : "Detached.\r\n";
  // Written after the block, when the terminal is out of raw mode and the painter's leaving bytes
  // are out.
  WriteAll(outFd, said);
  return end == End::Busy ? 1 : 0;
}

// Gives every door a moment to send its title.
void ReadTitles(std::vector<Door>& doors) {
  // One deadline for all doors together: silent ones cost 3 seconds in total, not 3 each.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<Door*> waiting;
    for (Door& d : doors) {
      if (d.closed || d.busy || !d.view.title().empty()) continue;
      fds.push_back({d.fd, POLLIN, 0});
      // These pointers hold because `doors` does not grow or shrink in here.
      waiting.push_back(&d);
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (fds.empty() || left.count() <= 0) return;
    if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR)
      return;
    // After EINTR the revents are still the 0 set above, so nothing is read and the next turn
    // polls for the time left.
    for (size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents && !ReadDoor(*waiting[i])) waiting[i]->closed = true;
  }
}

std::string Padded(std::string text, size_t width) {
  size_t shown = 0;  // characters, not bytes: the names are UTF-8
  // UTF-8 continuation bytes (10xxxxxx) are not counted: "Zoë" is 4 bytes but 3 characters, so
  // width 5 adds 2 spaces. Longer text is not cut.
  for (char c : text) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (shown < width) text.append(width - shown, ' ');
  return text;
}

int AttachHere(int inFd, int outFd) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    std::string name = entry.path().filename().string();
    if (AttachSocketNode(name) >= 0) names.push_back(name);
  }
  // Byte order, not node order: dvquest-node10.sock comes before dvquest-node2.sock.
  std::sort(names.begin(), names.end());
  std::vector<Door> doors;
  std::string refused;
  for (const std::string& name : names) {
    std::string why;
    bool stale = false;
    int fd = Connect(name, why, &stale);
    if (fd >= 0) {
      doors.emplace_back(name, fd);
    } else if (!stale) {
      // Sockets left by ended doors are passed over silently; other failures are reported even if
      // some door answers.
      refused += why;
    }
  }
  std::fputs(refused.c_str(), stderr);
  if (doors.empty()) {
    std::fprintf(stderr, "dvquest: no door offers its screen in this directory%s\n",
                 refused.empty() ? " (attach from the door's own directory)" : "");
    return 1;
  }
  int code = 0;
  if (doors.size() == 1) {
    code = Attach(doors[0], inFd, outFd);
  } else {
    ReadTitles(doors);
    std::string list = "Doors in this directory; attach with: dvquest --attach <socket>\r\n";
    list += "  node  " + Padded("caller", 32) + "  socket\r\n";
    for (Door& d : doors) {
      int32_t node = AttachSocketNode(d.path);
      // ParseAttachTitle overwrites node and caller only when it succeeds, so a busy door keeps
      // its note and one that sent no title in time keeps "?".
      std::string caller = d.busy ? "(another sysop is attached)" : "?";
      ParseAttachTitle(d.view.title(), node, caller);
      std::string number = std::to_string(node);
      // Right-aligned in 6 columns: node 12 gets 4 spaces in front.
      list += std::string(number.size() < 6 ? 6 - number.size() : 0, ' ') + number + "  " +
              Padded(caller, 32) + "  " + d.path + "\r\n";
    }
    WriteAll(outFd, list);
  }
  // Until this close, each door that accepted the listing's connection counts it as its attached
  // sysop.
  for (Door& d : doors) ::close(d.fd);
  return code;
}

}  // namespace

int RunAttachClient(const std::string& socketPath, int inFd, int outFd) {
  if (socketPath.empty()) return AttachHere(inFd, outFd);
  std::string why;
  Door door(socketPath, Connect(socketPath, why));
  // On failure Connect has already closed what it opened, so only the reason is left to print.
  if (door.fd < 0) {
    std::fputs(why.c_str(), stderr);
    return 1;
  }
  int code = Attach(door, inFd, outFd);
  ::close(door.fd);
  return code;
}
