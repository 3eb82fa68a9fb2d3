/*
 * Runs the local screen on a terminal: raw mode, keys read into the decoder, the painter's bytes
 * written out, and the terminal handed back at the end. raw_ tells whether the console holds the
 * terminal; while it is false, Pump() and Present() do nothing. Signal handlers share only the
 * globals: OnWinch() counts resizes for Present() to pick up, and RestoreTerminalFromSignal() uses
 * the descriptor, settings and tail stored there. Those globals describe one console, the one
 * constructed last.
 */
#include "platform/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/key_decoder.h"
#include "platform/screen_painter.h"

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need lock-free atomics");

// What a fatal-signal handler needs to put the terminal back: the settings
// found, and the bytes that reset colours and cursor (two copies, so the one a
// handler reads is never the one being rewritten).
struct SignalTail {
  char bytes[64];
  int length;
};
// -1 when there is nothing to restore. The settings and the tail must be complete before a
// descriptor is stored here.
std::atomic<int> g_signalFd{-1};
termios g_signalTermios;
SignalTail g_signalTails[2];
std::atomic<int> g_signalTail{0};

std::atomic<unsigned> g_resizes{0};
struct sigaction g_previousWinch;

// Only counts; asking for the size and drawing wait for Present(). A plain handler found earlier
// is called as well, but not an SA_SIGINFO one, which takes other arguments.
void OnWinch(int sig) {
  g_resizes.fetch_add(1);
  if (g_previousWinch.sa_handler != SIG_DFL && g_previousWinch.sa_handler != SIG_IGN &&
      !(g_previousWinch.sa_flags & SA_SIGINFO)) {
    g_previousWinch.sa_handler(sig);
  }
}

// How long a drawing waits for a terminal that takes no output.
constexpr int kStallMs = 250;

class HeadlessConsole : public Console {
 public:
  std::string ReadKey() override { return {}; }
  bool KeyWaiting() override { return false; }
};

class TerminalConsole : public Console {
 public:
  TerminalConsole(int fd, const termios& found)
      : fd_(fd), saved_(found), utf8_(LocaleIsUtf8()), decoder_(utf8_), painter_(utf8_) {
    seenResizes_ = g_resizes.load();
    QuerySize();
    TakeRaw();
    // Disarmed while the settings and the tail are written, then armed again. The fences keep the
    // compiler from moving those plain writes past the stores, so a handler never finds a
    // descriptor with half-written settings.
    g_signalFd.store(-1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_signalTermios = saved_;
    UpdateSignalTail();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_signalFd.store(fd_);
    struct sigaction sa {};
    sa.sa_handler = OnWinch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    winchInstalled_ = sigaction(SIGWINCH, &sa, &previousWinch_) == 0;
    // If OnWinch was already installed, keeping it as the previous handler would make it call
    // itself without end.
    if (winchInstalled_ && previousWinch_.sa_handler != OnWinch) g_previousWinch = previousWinch_;
  }
  ~TerminalConsole() override { Restore(); }

  std::string ReadKey() override {
    Pump();
    return decoder_.Next(MonotonicMs());
  }
  bool KeyWaiting() override {
    Pump();
    return decoder_.KeyReady(MonotonicMs());
  }
  int InputFd() const override { return raw_ ? fd_ : -1; }
  bool KeyTakenIn() override { return decoder_.KeyReady(MonotonicMs()); }
  int64_t KeyDecisionMs() override { return decoder_.DecisionMs(MonotonicMs()); }
  int HeldOutputFd() const override { return raw_ && stalled_ ? fd_ : -1; }

  void Present() override;

  bool SuspendForShell() override {
    if (!raw_) return false;
    Send("\x1b[0m\x1b[?25h\x1b[H\x1b[2J");
    // On failure raw_ stays true and the console keeps the terminal; the caller learns it from the
    // false.
    if (tcsetattr(fd_, TCSANOW, &saved_) != 0) return false;
    raw_ = false;
    decoder_.Reset();
    return true;
  }

  void ResumeAfterShell() override {
    if (restored_ || raw_) return;
    TakeRaw();
    // The shell has written over the screen, so what the painter counts as drawn no longer holds.
    painter_.RedrawWhole();
    QuerySize();
    Present();
  }

  void Restore() override {
    // The destructor calls this too; the second call must not write to a terminal already handed
    // back.
    if (restored_) return;
    restored_ = true;
    if (raw_) {
      Send(painter_.LeavingBytes());
      tcsetattr(fd_, TCSANOW, &saved_);
      raw_ = false;
    }
    int mine = fd_;
    // Disarms only if the descriptor is still this console's: a handler may have taken it, or a
    // later console stored its own.
    g_signalFd.compare_exchange_strong(mine, -1);
    if (winchInstalled_) {
      sigaction(SIGWINCH, &previousWinch_, nullptr);
      winchInstalled_ = false;
    }
  }

 private:
  void TakeRaw() {
    termios raw = saved_;
    // Raw mode also turns off signal keys, so Ctrl-C arrives as a byte, and output processing, so
    // a line feed needs its own carriage return.
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;  // reads return at once, with or without bytes
    raw.c_cc[VTIME] = 0;
    raw_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
  }

  void QuerySize() {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      painter_.SetSize(ws.ws_row, ws.ws_col);
    } else {
      // A terminal that does not say is taken as big enough.
      painter_.SetSize(ScreenModel::kRows, ScreenModel::kColumns);
    }
  }

  // Fills the copy not in use, then switches the index, so a signal at any point finds a whole
  // tail. The longest is 19 bytes, with a move to row 25, well within the 64.
  void UpdateSignalTail() {
    std::string out = painter_.LeavingBytes();
    int next = 1 - g_signalTail.load();
    SignalTail& tail = g_signalTails[next];
    tail.length = static_cast<int>(std::min(out.size(), sizeof tail.bytes));
    std::memcpy(tail.bytes, out.data(), static_cast<size_t>(tail.length));
    g_signalTail.store(next);
  }

  void Pump() {
    if (!raw_) return;
    char buf[256];
    // At most 16 reads of 256 bytes, 4096 in all, so that a flood of input cannot keep the caller
    // waiting.
    for (int i = 0; i < 16; ++i) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return;
      decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)), MonotonicMs());
    }
  }

  // Writes everything unless the terminal stops taking output: a sysop's
  // terminal that does not read must not hold up the caller. False when output
  // was left unwritten.
  bool Send(std::string_view out) {
    // O_NONBLOCK belongs to the open file, which other descriptors may share, so it is set only
    // for the length of this call and only if it was off.
    int flags = fcntl(fd_, F_GETFL);
    bool flagged =
        flags >= 0 && !(flags & O_NONBLOCK) && fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0;
    bool sent = true;
    while (!out.empty()) {
      ssize_t n = write(fd_, out.data(), out.size());
      if (n > 0) {
        out.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      pollfd p{fd_, POLLOUT, 0};
      // The wait starts afresh whenever the terminal takes some bytes: kStallMs limits one pause,
      // not the whole drawing.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && poll(&p, 1, kStallMs) > 0) continue;
      sent = false;
      break;
    }
    if (flagged) fcntl(fd_, F_SETFL, flags);
    return sent;
  }

  bool Writable() const {
    pollfd p{fd_, POLLOUT, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
  }

  int fd_;
  termios saved_;
  // Declared before decoder_ and painter_, whose initialisers read it.
  bool utf8_;
  bool raw_ = false;
  bool restored_ = false;
  KeyDecoder decoder_;
  struct sigaction previousWinch_ {};
  bool winchInstalled_ = false;
  unsigned seenResizes_ = 0;
  ScreenPainter painter_;
  bool stalled_ = false;  // the last drawing was cut off; the terminal shows who knows what
};

void TerminalConsole::Present() {
  if (!raw_) return;
  if (stalled_) {
    // Still blocked: return at once instead of waiting out kStallMs on every call.
    if (!Writable()) return;
    stalled_ = false;
    painter_.RedrawWhole();
  }
  // The count is read before the size, so a resize in between shows up as a new count next time.
  unsigned resizes = g_resizes.load();
  if (resizes != seenResizes_) {
    seenResizes_ = resizes;
    QuerySize();
    painter_.RedrawWhole();
  }
  if (!painter_.Changed(screen_)) return;
  // Asked before Paint(), which resets both. The leaving bytes depend on the size and on whether
  // anything was drawn, and these change only with such a drawing.
  const bool leavingChanges = painter_.WholeRedrawPending() || !painter_.DrawnAny();
  std::string out = painter_.Paint(screen_);
  // Before Send(), so that a signal during the write already finds the right row.
  if (leavingChanges) UpdateSignalTail();
  stalled_ = !Send(out);
}

}  // namespace

// The descriptor stays the caller's to close; the console only puts its settings back.
std::unique_ptr<Console> MakeTerminalConsole(int ttyFd) {
  termios found{};
  if (tcgetattr(ttyFd, &found) != 0) return MakeHeadlessConsole();
  return std::make_unique<TerminalConsole>(ttyFd, found);
}

std::unique_ptr<Console> MakeHeadlessConsole() {
  return std::make_unique<HeadlessConsole>();
}

void RestoreTerminalFromSignal() {
  // The exchange lets one call do the work, and a second signal returns at once. After it come
  // only write() and tcsetattr(), which POSIX allows in a signal handler.
  int fd = g_signalFd.exchange(-1);
  if (fd < 0) return;
  const SignalTail& tail = g_signalTails[g_signalTail.load()];
  ssize_t ignored = write(fd, tail.bytes, static_cast<size_t>(tail.length));
  (void)ignored;
  tcsetattr(fd, TCSANOW, &g_signalTermios);
}

bool LocaleIsUtf8() {
  const char* value = nullptr;
  // The first one set and not empty decides alone: LC_ALL=C gives false even with
  // LANG=en_US.UTF-8.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') {
      value = v;
      break;
    }
  }
  if (value == nullptr) return false;
  std::string lower;
  for (const char* p = value; *p; ++p) {
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}
