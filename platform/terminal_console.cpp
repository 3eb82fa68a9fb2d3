#include "platform/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/key_decoder.h"

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need lock-free atomics");

// What a fatal-signal handler needs to put the terminal back: the settings
// found, and the bytes that reset colours and cursor (two copies, so the one a
// handler reads is never the one being rewritten).
struct SignalTail {
  char bytes[64];
  int length;
};
std::atomic<int> g_signalFd{-1};
termios g_signalTermios;
SignalTail g_signalTails[2];
std::atomic<int> g_signalTail{0};

std::atomic<unsigned> g_resizes{0};
struct sigaction g_previousWinch;

void OnWinch(int sig) {
  g_resizes.fetch_add(1);
  if (g_previousWinch.sa_handler != SIG_DFL && g_previousWinch.sa_handler != SIG_IGN &&
      !(g_previousWinch.sa_flags & SA_SIGINFO)) {
    g_previousWinch.sa_handler(sig);
  }
}

// PC colour order (blue first) to ANSI (red first); the map is its own inverse.
// How long a drawing waits for a terminal that takes no output.
constexpr int kStallMs = 250;

constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Stand-ins for the glyphs a terminal without UTF-8 would take as controls.
constexpr char kAsciiControls[] = " oo****.*oo*****><|!PS_|^v><L-^v";
static_assert(sizeof(kAsciiControls) == 33);

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool LocaleIsUtf8() {
  const char* value = nullptr;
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

void AppendMove(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

void AppendSgr(std::string& out, uint8_t attr) {
  out += "\x1b[0;";
  if (attr & 0x80) out += "5;";
  out += std::to_string(((attr & 0x08) ? 90 : 30) + kPcToAnsi[attr & 7]);
  out += ';';
  out += std::to_string(40 + kPcToAnsi[(attr >> 4) & 7]);
  out += 'm';
}

class HeadlessConsole : public Console {
 public:
  std::string ReadKey() override { return {}; }
  bool KeyWaiting() override { return false; }
};

class TerminalConsole : public Console {
 public:
  TerminalConsole(int fd, const termios& found)
      : fd_(fd), saved_(found), utf8_(LocaleIsUtf8()), decoder_(utf8_) {
    seenResizes_ = g_resizes.load();
    QuerySize();
    TakeRaw();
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
    if (winchInstalled_ && previousWinch_.sa_handler != OnWinch) g_previousWinch = previousWinch_;
  }
  ~TerminalConsole() override { Restore(); }

  std::string ReadKey() override {
    Pump();
    return decoder_.Next(NowMs());
  }
  bool KeyWaiting() override {
    Pump();
    return decoder_.KeyReady(NowMs());
  }
  int InputFd() const override { return raw_ ? fd_ : -1; }
  int64_t KeyDecisionMs() override { return decoder_.DecisionMs(NowMs()); }

  void Present() override;

  bool SuspendForShell() override {
    if (!raw_) return false;
    Send("\x1b[0m\x1b[?25h\x1b[H\x1b[2J");
    if (tcsetattr(fd_, TCSANOW, &saved_) != 0) return false;
    raw_ = false;
    decoder_.Reset();
    return true;
  }

  void ResumeAfterShell() override {
    if (restored_ || raw_) return;
    TakeRaw();
    wholeRedraw_ = true;
    QuerySize();
    Present();
  }

  void Restore() override {
    if (restored_) return;
    restored_ = true;
    if (raw_) {
      Send(LeavingBytes());
      tcsetattr(fd_, TCSANOW, &saved_);
      raw_ = false;
    }
    int mine = fd_;
    g_signalFd.compare_exchange_strong(mine, -1);
    if (winchInstalled_) {
      sigaction(SIGWINCH, &previousWinch_, nullptr);
      winchInstalled_ = false;
    }
  }

 private:
  void TakeRaw() {
    termios raw = saved_;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;  // reads return at once, with or without bytes
    raw.c_cc[VTIME] = 0;
    raw_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
  }

  void QuerySize() {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      rows_ = ws.ws_row;
      columns_ = ws.ws_col;
    } else {
      rows_ = ScreenModel::kRows;  // a terminal that does not say is taken as big enough
      columns_ = ScreenModel::kColumns;
    }
  }

  // Plain colours, the cursor shown and placed below what was drawn.
  std::string LeavingBytes() const {
    std::string out = "\x1b[0m\x1b[?25h";
    if (drawnAny_) {
      AppendMove(out, std::min(ScreenModel::kRows, rows_), 1);
      out += "\r\n";
    }
    return out;
  }

  void UpdateSignalTail() {
    std::string out = LeavingBytes();
    int next = 1 - g_signalTail.load();
    SignalTail& tail = g_signalTails[next];
    tail.length = static_cast<int>(std::min(out.size(), sizeof tail.bytes));
    std::memcpy(tail.bytes, out.data(), static_cast<size_t>(tail.length));
    g_signalTail.store(next);
  }

  void Pump() {
    if (!raw_) return;
    char buf[256];
    for (int i = 0; i < 16; ++i) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return;
      decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)), NowMs());
    }
  }

  // Writes everything unless the terminal stops taking output: a sysop's
  // terminal that does not read must not hold up the caller. False when output
  // was left unwritten.
  bool Send(std::string_view out) {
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

  void AppendGlyph(std::string& out, uint8_t ch) const {
    if (utf8_) {
      AppendUtf8(out, Cp437ToUnicode(ch));
    } else if (ch < 32) {
      out += kAsciiControls[ch];
    } else if (ch == 127) {
      out += '^';
    } else if (ch == 0x9B) {
      out += 'c';  // an 8-bit terminal takes this byte for CSI
    } else {
      out += static_cast<char>(ch);
    }
  }

  int fd_;
  termios saved_;
  bool utf8_;
  bool raw_ = false;
  bool restored_ = false;
  KeyDecoder decoder_;
  struct sigaction previousWinch_ {};
  bool winchInstalled_ = false;
  unsigned seenResizes_ = 0;
  int rows_ = ScreenModel::kRows, columns_ = ScreenModel::kColumns;

  // What the terminal shows, as far as this console has drawn it.
  std::array<std::array<Cell, ScreenModel::kColumns>, ScreenModel::kRows> drawn_{};
  bool wholeRedraw_ = true;
  bool drawnAny_ = false;
  uint64_t drawnVersion_ = 0;
  uint32_t drawnBells_ = 0;
  int cursorRow_ = 0, cursorColumn_ = 0;
  bool cursorShown_ = false;
  bool noticeSaid_ = false;
  bool stalled_ = false;  // the last drawing was cut off; the terminal shows who knows what
};

void TerminalConsole::Present() {
  if (!raw_) return;
  if (stalled_) {
    if (!Writable()) return;
    stalled_ = false;
    wholeRedraw_ = true;
  }
  unsigned resizes = g_resizes.load();
  if (resizes != seenResizes_) {
    seenResizes_ = resizes;
    QuerySize();
    wholeRedraw_ = true;
  }
  if (!wholeRedraw_ && screen_.Version() == drawnVersion_ && screen_.Bells() == drawnBells_) {
    return;
  }
  const int rows = std::min(ScreenModel::kRows, rows_);
  const int columns = std::min(ScreenModel::kColumns, columns_);
  const bool small = rows < ScreenModel::kRows || columns < ScreenModel::kColumns;
  std::string out;
  bool cellsDrawn = false;
  int pen = -1;                 // the terminal's colours, -1 when not known
  int atRow = 0, atColumn = 0;  // the terminal's cursor, 0 when not known
  if (wholeRedraw_) {
    out += "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
    cellsDrawn = true;
    atRow = atColumn = 1;
  }
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const Cell& cell = screen_.At(r, c);
      Cell& drawn = drawn_[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
      if (!wholeRedraw_ && drawn == cell) continue;
      if (!cellsDrawn) {
        out += "\x1b[?25l";
        cellsDrawn = true;
      }
      if (atRow != r || atColumn != c) AppendMove(out, r, c);
      if (pen != cell.attr) {
        AppendSgr(out, cell.attr);
        pen = cell.attr;
      }
      AppendGlyph(out, cell.ch);
      drawn = cell;
      atRow = r;
      atColumn = c + 1;
    }
  }
  if (!small) {
    noticeSaid_ = false;  // a later shrink is told again
  } else if (wholeRedraw_ && !noticeSaid_) {
    std::string notice = " This terminal is " + std::to_string(columns_) + " x " +
                         std::to_string(rows_) + "; the local screen needs 80 x 25. ";
    notice.resize(std::min(notice.size(), static_cast<size_t>(columns)));
    AppendMove(out, rows, 1);
    out += "\x1b[0;30;47m";
    out += notice;
    pen = -1;
    noticeSaid_ = true;
  }
  uint32_t bells = screen_.Bells() - drawnBells_;
  for (uint32_t i = 0; i < std::min<uint32_t>(bells, 3); ++i) out += '\a';
  drawnBells_ = screen_.Bells();

  const int row = screen_.CursorRow(), column = screen_.CursorColumn();
  const bool show = screen_.CursorVisible() && row <= rows && column <= columns;
  if (show) {
    if (cellsDrawn || !cursorShown_ || row != cursorRow_ || column != cursorColumn_) {
      AppendMove(out, row, column);
    }
    if (cellsDrawn || !cursorShown_) out += "\x1b[?25h";
  } else if (!cellsDrawn && cursorShown_) {
    out += "\x1b[?25l";
  }
  cursorShown_ = show;
  cursorRow_ = row;
  cursorColumn_ = column;

  drawnVersion_ = screen_.Version();
  bool firstDrawing = !drawnAny_;
  drawnAny_ = true;
  if (wholeRedraw_ || firstDrawing) UpdateSignalTail();
  wholeRedraw_ = false;
  stalled_ = !Send(out);
}

}  // namespace

std::unique_ptr<Console> MakeTerminalConsole(int ttyFd) {
  termios found{};
  if (tcgetattr(ttyFd, &found) != 0) return MakeHeadlessConsole();
  return std::make_unique<TerminalConsole>(ttyFd, found);
}

std::unique_ptr<Console> MakeHeadlessConsole() {
  return std::make_unique<HeadlessConsole>();
}

void RestoreTerminalFromSignal() {
  int fd = g_signalFd.exchange(-1);
  if (fd < 0) return;
  const SignalTail& tail = g_signalTails[g_signalTail.load()];
  ssize_t ignored = write(fd, tail.bytes, static_cast<size_t>(tail.length));
  (void)ignored;
  tcsetattr(fd, TCSANOW, &g_signalTermios);
}
