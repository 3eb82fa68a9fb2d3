/*
 * Tests the terminal console through a pseudo-terminal: the console gets the slave side, and the
 * test reads the drawing or types keys on the master side. With libvterm, the drawn bytes are fed
 * to an emulated terminal whose cells are compared with the screen model; the other tests look for
 * escape sequences in the raw bytes. Tests that open a Pty set the locale first, because the
 * console chooses between UTF-8 and raw code page 437 by it. The console is declared after the
 * Pty, so it is destroyed while its descriptors are still open.
 */
#include "platform/terminal_console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include "platform/cp437.h"

#ifdef DVQUEST_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

// A pseudo-terminal: the console gets the slave, the test plays the sysop's
// terminal on the master.
class Pty {
 public:
  explicit Pty(int rows = 25, int columns = 80) {
    winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
  }
  ~Pty() {
    close(master_);
    close(slave_);
  }
  int slave() const { return slave_; }

  // What the console has written, once the terminal has been quiet for `quietMs`.
  std::string Output(int quietMs = 100) {
    // Every chunk read starts the quiet time afresh, and what is returned is gone from the
    // terminal. Calling this and ignoring the result therefore discards earlier drawing; a silent
    // terminal costs one full wait and gives "".
    std::string out;
    char buf[4096];
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, quietMs) <= 0) break;
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  // What the console writes while `draw` runs, read as it comes.
  std::string OutputWhile(const std::function<void()>& draw) {
    std::string out;
    std::atomic<bool> done{false};
    // A drawing larger than the terminal's buffer needs a reader at the same time. Only this
    // thread touches `out` until the join, and its last Output() collects what was written just
    // before `done` was set.
    std::thread reader([&] {
      while (!done) out += Output(20);
      out += Output();
    });
    draw();
    done = true;
    reader.join();
    return out;
  }

  // The sysop types: the bytes are on the console's side when this returns.
  void Type(std::string_view bytes) {
    // A failed ASSERT leaves only this helper, not the test that called it. The poll relies on raw
    // mode: in line mode the slave would not become readable before a line end.
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    pollfd p{slave_, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
  }

  void Resize(int rows, int columns) {
    winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    ioctl(master_, TIOCSWINSZ, &ws);
  }

 private:
  int master_ = -1, slave_ = -1;
};

// The locale the console reads, for the test's life.
class LocaleGuard {
 public:
  explicit LocaleGuard(const char* ctype) {
    // All three names are cleared, since an inherited LC_ALL would win over the LC_CTYPE set
    // below.
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(name);
    }
    setenv("LC_CTYPE", ctype, 1);
  }
  ~LocaleGuard() {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      // An empty optional means the variable was not set at all, which differs from being set to
      // an empty text.
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }

 private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

bool SameTermios(const termios& a, const termios& b) {
  // Compared field by field, because a memcmp of the whole structure would also compare its
  // padding bytes.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

termios Settings(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return t;
}

std::string Scan(uint8_t scan) {
  // The brace list keeps the leading NUL; built from a C string, the key would come out empty.
  return std::string{'\0', static_cast<char>(scan)};
}

#ifdef DVQUEST_HAVE_VTERM
// A screen such as the door leaves: a framed board, the status line on rows 24
// and 25 with the arrows of the key legend, the cursor inside the window.
void PaintDoorScreen(ScreenModel& s) {
  s.SetWindow(1, 25);
  s.SetAttribute(0x07);
  s.Clear();
  // The 5;32 changes only blink and foreground, so bright and the blue background carry over to
  // A+B; the 0 after it is needed to end the blink.
  s.Write(
      "\x1b[1;36;44m\x1b[2;5H\xc9\xcd\xcd\xcd\xbb\x1b[3;5H\xba\x1b[5;32mA+B\x1b[0;1;36;44m\xba");
  s.Write("\x1b[4;5H\xc8\xcd\xcd\xcd\xbc\x1b[0m\x1b[6;1H\xb0\xb1\xb2\xdb\xdc\xdf caf\x82");
  for (int c = 1; c <= 80; ++c) {
    s.PutCell(24, c, ' ', 0x70);
    s.PutCell(25, c, ' ', 0x70);
  }
  s.PutCell(24, 1, '1', 0x4E);
  const std::string legend = "\x18 = Add Time  \x19 = Subtract Time  \x1a = Add Level  \x1b = Sub";
  for (size_t i = 0; i < legend.size(); ++i) {
    // PutCell stores byte 0x1b as a glyph, where Write would take it for the start of an escape
    // sequence. The first arrow lands in column 4, and the second, at index 14, in column 18.
    s.PutCell(24, static_cast<int>(i) + 4, static_cast<uint8_t>(legend[i]), 0x70);
  }
  // The last column of the last row: a drawing that wraps here would scroll the terminal and move
  // every row.
  s.PutCell(25, 80, '9', 0xF0);
  s.SetWindow(1, 23);
  s.MoveCursor(10, 12);
}

// The sysop's terminal emulated: what the console wrote, as cells.
class Screen {
 public:
  Screen(int rows, int columns, bool utf8) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, utf8);
    screen_ = vterm_obtain_screen(vt_);
    // A lambda without captures converts to the C function pointer libvterm wants; the object
    // arrives through `user`. libvterm keeps both pointers given below, so a Screen must stay
    // where it was built.
    callbacks_.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE)
        static_cast<Screen*>(user)->cursorVisible = val->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Screen() { vterm_free(vt_); }
  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  // Takes the model's 1-based positions, where libvterm counts from 0. A cell nothing was written
  // to has chars[0] == 0.
  VTermScreenCell At(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  std::pair<int, int> Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row + 1, pos.col + 1};
  }
  bool cursorVisible = true;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
};

// The PC attribute has blue in bit 0 and red in bit 2, ANSI the other way round, so these bits
// change places: PC blue 1 becomes ANSI 4.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Every cell of the model inside rows x columns shows with its glyph and colours.
void ExpectShows(const Screen& t, const ScreenModel& s, int rows, int columns, int skipRow = 0) {
  // Reporting stops after five wrong cells, so that one shifted drawing does not give two thousand
  // failures.
  int wrong = 0;
  for (int r = 1; r <= rows; ++r) {
    if (r == skipRow) continue;
    for (int c = 1; c <= columns && wrong < 5; ++c) {
      const Cell& want = s.At(r, c);
      VTermScreenCell got = t.At(r, c);
      // Attribute 0x1F, for example, wants foreground 7 + 8 = 15 and background 4. Bit 7 is blink
      // and is kept out of the background by the mask.
      int fg = kPcToAnsi[want.attr & 7] + ((want.attr & 8) ? 8 : 0);
      int bg = kPcToAnsi[(want.attr >> 4) & 7];
      bool ok = got.chars[0] == Cp437ToUnicode(want.ch) && VTERM_COLOR_IS_INDEXED(&got.fg) &&
                VTERM_COLOR_IS_INDEXED(&got.bg) && got.fg.indexed.idx == fg &&
                got.bg.indexed.idx == bg && bool(got.attrs.blink) == bool(want.attr & 0x80);
      if (!ok) {
        ++wrong;
        ADD_FAILURE() << "cell " << r << "," << c << ": glyph " << std::hex << got.chars[0]
                      << " want " << uint32_t(Cp437ToUnicode(want.ch)) << std::dec << ", colours "
                      << int(got.fg.indexed.idx) << "/" << int(got.bg.indexed.idx) << " want " << fg
                      << "/" << bg << ", blink " << got.attrs.blink;
      }
    }
  }
}
#endif

TEST(TerminalConsole, RawModeTakenAndRestoredExactly) {
  LocaleGuard locale("C.UTF-8");
  Pty pty;
  const termios before = Settings(pty.slave());
  auto console = MakeTerminalConsole(pty.slave());
  termios raw = Settings(pty.slave());
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
  // With VMIN and VTIME both 0, a read returns at once even when no key has come.
  EXPECT_EQ(raw.c_cc[VMIN], 0);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  EXPECT_EQ(console->InputFd(), pty.slave());

  // The shell gets the terminal as it was found, and gives it back raw.
  console->Present();
  // Discards the first drawing, so that `handover` holds only what SuspendForShell wrote.
  pty.Output();
  ASSERT_TRUE(console->SuspendForShell());
  EXPECT_TRUE(SameTermios(Settings(pty.slave()), before));
  EXPECT_EQ(console->InputFd(), -1);
  std::string handover = pty.Output();
  EXPECT_NE(handover.find("\x1b[0m"), std::string::npos);
  EXPECT_NE(handover.find("\x1b[2J"), std::string::npos);
  console->ResumeAfterShell();
  EXPECT_TRUE(SameTermios(Settings(pty.slave()), raw));
  EXPECT_NE(pty.Output().find("\x1b[2J"), std::string::npos);  // drawn again whole

  console->Restore();
  EXPECT_TRUE(SameTermios(Settings(pty.slave()), before));
  std::string last = pty.Output();
  EXPECT_NE(last.find("\x1b[0m"), std::string::npos);
  EXPECT_NE(last.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(last.find("\x1b[25;1H\r\n"), std::string::npos);  // below the drawn area
  // A second Restore and then the destructor must neither write nor change the settings again.
  console->Restore();
  console.reset();
  EXPECT_EQ(pty.Output(), "");
  EXPECT_TRUE(SameTermios(Settings(pty.slave()), before));
}

TEST(TerminalConsole, FatalSignalPathRestoresTheSettings) {
  LocaleGuard locale("C.UTF-8");
  Pty pty;
  const termios before = Settings(pty.slave());
  auto console = MakeTerminalConsole(pty.slave());
  console->Present();
  pty.Output();
  // Called as a plain function, without raising a signal, so the test can go on and look at the
  // result.
  RestoreTerminalFromSignal();
  EXPECT_TRUE(SameTermios(Settings(pty.slave()), before));
  std::string out = pty.Output();
  EXPECT_NE(out.find("\x1b[0m"), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
  RestoreTerminalFromSignal();  // said once only
  EXPECT_EQ(pty.Output(), "");
}

#ifdef DVQUEST_HAVE_VTERM
TEST(TerminalConsole, DrawsTheModelWithItsGlyphsAndColours) {
  LocaleGuard locale("en_US.UTF-8");
  Pty pty;
  auto console = MakeTerminalConsole(pty.slave());
  PaintDoorScreen(console->screen());
  console->Present();
  Screen term(25, 80, true);
  term.Feed(pty.Output());
  ExpectShows(term, console->screen(), 25, 80);
  // ExpectShows takes its glyphs from Cp437ToUnicode; these fixed code points check that table
  // itself.
  EXPECT_EQ(term.At(2, 5).chars[0], U'\u2554');
  EXPECT_EQ(term.At(24, 4).chars[0], U'\u2191');
  EXPECT_EQ(term.At(24, 18).chars[0], U'\u2193');
  EXPECT_EQ(term.Cursor(), std::make_pair(10, 12));
  EXPECT_TRUE(term.cursorVisible);

  // Nothing changed: nothing is written.
  console->Present();
  EXPECT_EQ(pty.Output(), "");
  console->MoveCursor(10, 12);  // the same place again
  console->Present();
  EXPECT_EQ(pty.Output(), "");

  // A few changes are written as a few cells, and the terminal matches again.
  console->MoveCursor(20, 1);
  console->SetColour(14, 4);
  console->Print("Hi");
  console->PutCell(25, 40, 0xFE, 0x0A);
  console->Beep();
  console->Present();
  std::string delta = pty.Output();
  // Drawing the whole screen would take at least 2000 bytes, one for each cell.
  EXPECT_LT(delta.size(), 120u);
  EXPECT_NE(delta.find('\a'), std::string::npos);
  // Fed to the same emulator as the first drawing, so a cell the console wrongly left out still
  // shows its old content and fails.
  term.Feed(delta);
  ExpectShows(term, console->screen(), 25, 80);
  // "Hi" from column 1 leaves the cursor in column 3; the PutCell on row 25 must not move it.
  EXPECT_EQ(term.Cursor(), std::make_pair(20, 3));

  // The whole screen scrolled by the device, then the cursor hidden.
  console->Write("\x1b[25;1H\r\n\r\n");
  console->ShowCursor(false);
  console->Present();
  term.Feed(pty.Output());
  ExpectShows(term, console->screen(), 25, 80);
  EXPECT_FALSE(term.cursorVisible);
  console->ShowCursor(true);
  console->Present();
  term.Feed(pty.Output());
  EXPECT_TRUE(term.cursorVisible);
}

TEST(TerminalConsole, SmallTerminalGetsWhatFits) {
  LocaleGuard locale("C.UTF-8");
  Pty pty(20, 60);
  auto console = MakeTerminalConsole(pty.slave());
  ScreenModel& s = console->screen();
  for (int r = 1; r <= 25; ++r) {
    // Neighbouring cells differ along rows and columns, so a drawing off by one cell is noticed.
    for (int c = 1; c <= 80; ++c) s.PutCell(r, c, static_cast<uint8_t>('A' + (r + c) % 26), 0x1F);
  }
  s.MoveCursor(22, 70);  // off the small terminal
  console->Present();
  // A larger emulated terminal shows anything written outside 60 x 20, wrapped or not.
  Screen term(25, 80, true);
  term.Feed(pty.Output());
  // Only 19 of the 20 rows are compared, since the last one carries the notice.
  ExpectShows(term, s, 19, 60);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      if (r > 20 || c > 60) {
        ASSERT_EQ(term.At(r, c).chars[0], 0u) << r << "," << c;
      }
    }
  }
  std::string noticeRow;
  for (int c = 1; c <= 60; ++c) noticeRow += static_cast<char>(term.At(20, c).chars[0]);
  EXPECT_NE(noticeRow.find("80 x 25"), std::string::npos) << noticeRow;
  EXPECT_FALSE(term.cursorVisible);
  console->Present();
  EXPECT_EQ(pty.Output(), "");  // the notice is said once

  // The terminal grows: everything is drawn again, whole.
  pty.Resize(25, 80);
  // The pseudo-terminal is not this process's controlling terminal, so the resize brings no signal
  // by itself. raise() returns after the handler has run, before Present looks.
  raise(SIGWINCH);
  console->Present();
  // A fresh emulator starts empty, so only a complete drawing can match.
  Screen big(25, 80, true);
  big.Feed(pty.Output());
  ExpectShows(big, s, 25, 80);
}
#endif

TEST(TerminalConsole, TerminalThatStopsReadingDoesNotHoldUpTheDoor) {
  LocaleGuard locale("C.UTF-8");
  Pty pty;
  auto console = MakeTerminalConsole(pty.slave());
  ScreenModel& s = console->screen();
  auto start = std::chrono::steady_clock::now();
  // Nobody reads the master during these rounds, and the glyph of every cell changes each time, so
  // a Present that waited for room would hang here.
  for (int round = 0; round < 40; ++round) {  // far more than the terminal's buffer holds
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c)
        s.PutCell(r, c, 0xB0 + (r + c + round) % 3, (r * c + round) & 0xFF);
    }
    console->Present();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Once the terminal reads again it is drawn whole.
  pty.Output();
  std::string again = pty.OutputWhile([&] { console->Present(); });
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
#ifdef DVQUEST_HAVE_VTERM
  Screen term(25, 80, true);
  // Starts at the last clear, leaving out any remains of drawings that were cut short.
  term.Feed(again.substr(again.rfind("\x1b[2J")));
  ExpectShows(term, s, 25, 80);
#endif
}

TEST(TerminalConsole, RawCodePage437WithoutUtf8) {
  LocaleGuard locale("C");
  Pty pty;
  auto console = MakeTerminalConsole(pty.slave());
  console->PutCell(1, 1, 0xC9, 0x07);
  console->PutCell(1, 2, 0xCD, 0x07);
  console->PutCell(1, 3, 0xBB, 0x07);
  console->PutCell(24, 1, 24, 0x70);
  console->PutCell(24, 2, 27, 0x70);  // never an ESC on the terminal
  console->PutCell(24, 3, 0x9B, 0x70);
  console->Present();
  std::string out = pty.Output();
  EXPECT_NE(out.find("\xc9\xcd\xbb"), std::string::npos);
  // Bytes 24, 27 and 0x9B come out as the plain characters ^, < and c; 0x9B is the 8-bit form of
  // ESC [.
  EXPECT_NE(out.find("^<c"), std::string::npos);
  // 0xE2 begins the UTF-8 form of the box characters and arrows, so its absence shows that nothing
  // was converted.
  EXPECT_EQ(out.find('\xe2'), std::string::npos);
  EXPECT_EQ(out.find('\x9b'), std::string::npos);
}

TEST(TerminalConsole, KeysTypedOnTheTerminal) {
  LocaleGuard locale("C.UTF-8");
  Pty pty;
  auto console = MakeTerminalConsole(pty.slave());
  EXPECT_FALSE(console->KeyWaiting());
  EXPECT_EQ(console->ReadKey(), "");
  // In order: Up, Alt-X, q, Enter, F5, F3, Backspace and e acute. CR LF counts as one Enter, and
  // the two UTF-8 bytes at the end become the single code page byte 0x82.
  pty.Type("\x1b[A\x1bxq\r\n\x1b[15~\x1bOR\x7f\xc3\xa9");
  EXPECT_TRUE(console->KeyWaiting());
  const std::string want[] = {Scan(0x48), Scan(0x2D), "q",  "\r",
                              Scan(0x3F), Scan(0x3D), "\b", "\x82"};
  for (const std::string& k : want) EXPECT_EQ(console->ReadKey(), k);
  EXPECT_EQ(console->ReadKey(), "");
  EXPECT_EQ(console->KeyDecisionMs(), -1);

  // A lone ESC is given once its wait is over.
  pty.Type("\x1b");
  // An ESC may still be the start of a sequence, so it is held back until KeyDecisionMs has run
  // out.
  EXPECT_EQ(console->ReadKey(), "");
  int64_t wait = console->KeyDecisionMs();
  EXPECT_GT(wait, 0);
  EXPECT_LE(wait, 100);
  std::this_thread::sleep_for(std::chrono::milliseconds(wait + 5));
  EXPECT_EQ(console->ReadKey(), "\x1b");
}

TEST(TerminalConsole, HeadlessKeepsTheModelAndDrawsNothing) {
  auto console = MakeHeadlessConsole();
  console->Write("\x1b[3;3Hhello");
  console->Present();
  EXPECT_EQ(console->screen().RowText(3).substr(2, 5), "hello");
  EXPECT_EQ(console->ReadKey(), "");
  EXPECT_FALSE(console->KeyWaiting());
  EXPECT_EQ(console->InputFd(), -1);
  EXPECT_FALSE(console->SuspendForShell());
  console->Restore();

  // A descriptor that is no terminal gives a headless console too.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto notTty = MakeTerminalConsole(fds[1]);
  notTty->Print("x");
  notTty->Present();
  EXPECT_EQ(notTty->InputFd(), -1);
  // With the write end closed, the read below sees end of file instead of blocking; a result of 0
  // then proves the pipe stayed empty.
  close(fds[1]);
  char c;
  EXPECT_EQ(read(fds[0], &c, 1), 0);  // nothing was written
  close(fds[0]);
}

}  // namespace
