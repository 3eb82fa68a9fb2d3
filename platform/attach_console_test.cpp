#include "platform/attach_console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "platform/attach_client.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "tests/test_support.h"

#ifdef DVQUEST_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

using namespace std::chrono_literals;

std::string Scan(uint8_t scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

// What the door's wait does for the console: a sysop who knocks is taken, what
// the sysop typed is taken in, and the screen is brought up to date.
void Serve(Console& door) {
  if (door.AttachFd() >= 0 && Readable(door.AttachFd(), 0)) door.TakeAttach();
  if (door.InputFd() >= 0 && Readable(door.InputFd(), 0)) door.TakeInput();
  door.Present();
}

// Everything readable on `fd` until it has been quiet for `quietMs` or ends.
std::string Drain(int fd, int quietMs = 100) {
  std::string out;
  char buf[8192];
  while (Readable(fd, quietMs)) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

int ConnectTo(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A sysop's raw byte client on the door's socket.
class Sysop {
 public:
  explicit Sysop(const std::string& path) : fd_(ConnectTo(path)) {}
  ~Sysop() { Leave(); }
  bool connected() const { return fd_ >= 0; }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the door sent, while the door presents (accepting the sysop first).
  std::string Read(Console& door) {
    Serve(door);
    return Drain(fd_);
  }
  // True when the door has closed the connection.
  bool Closed() {
    char c;
    return Readable(fd_, 1000) && recv(fd_, &c, 1, MSG_PEEK) == 0;
  }
  void Leave() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The next key the door reads, waiting for it as the door's input loop would.
std::string NextKey(Console& door, int timeoutMs = 1000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    Serve(door);
    std::string key = door.ReadKey();
    if (!key.empty()) return key;
    int64_t decide = door.KeyDecisionMs();
    int fd = door.InputFd() >= 0 ? door.InputFd() : door.AttachFd();
    if (fd >= 0) Readable(fd, decide >= 0 ? int(decide) + 1 : 20);
  }
  return {};
}

// A status line as the door draws it: the node in yellow on red, the key legend
// with the four arrows in black on grey, and some of the call above it.
void PaintCall(ScreenModel& s) {
  s.SetWindow(1, 25);
  s.Clear();
  s.Write("\x1b[1;36;44m\x1b[3;5H\xc9\xcd\xcd\xbb\x1b[0;32m A+B=C \x1b[5mwait");
  for (int c = 1; c <= 80; ++c) {
    s.PutCell(24, c, ' ', 0x70);
    s.PutCell(25, c, ' ', 0x70);
  }
  s.PutCell(24, 1, '1', 0x4E);
  const std::string legend =
      " \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = Subtract Level ";
  for (size_t i = 0; i < legend.size(); ++i) {
    s.PutCell(24, 3 + static_cast<int>(i), static_cast<uint8_t>(legend[i]), 0x70);
  }
  const std::string keys = "  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F10=Chat";
  for (size_t i = 0; i < keys.size(); ++i) {
    s.PutCell(25, 1 + static_cast<int>(i), static_cast<uint8_t>(keys[i]), 0x70);
  }
  s.SetWindow(1, 23);
  s.MoveCursor(3, 19);
}

#ifdef DVQUEST_HAVE_VTERM
// The sysop's UTF-8 terminal, emulated: what the door sent, as cells.
class SysopTerminal {
 public:
  SysopTerminal() : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~SysopTerminal() { vterm_free(vt_); }
  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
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

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Rows `from`..`to` of the terminal show the model's glyphs and colours.
void ExpectShows(const SysopTerminal& t, const ScreenModel& s, int from = 1, int to = 25) {
  int wrong = 0;
  for (int r = from; r <= to; ++r) {
    for (int c = 1; c <= 80 && wrong < 5; ++c) {
      const Cell& want = s.At(r, c);
      VTermScreenCell got = t.At(r, c);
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
                      << "/" << bg;
      }
    }
  }
}
#endif

class AttachConsoleTest : public ::testing::Test {
 protected:
  AttachConsoleTest() {
    door->Listen(path, AttachTitle(1, "JOHN SMITH"));
    PaintCall(door->screen());
  }
  TempDir dir;
  std::string path = AttachSocketName(1);
  std::vector<std::string> notices;
  std::unique_ptr<Console> door =
      MakeAttachConsole([this](const std::string& line) { notices.push_back(line); });
};

TEST(AttachSocket, NamedByNodeAndPrivate) {
  EXPECT_EQ(AttachSocketName(1), "dvquest-node1.sock");
  EXPECT_EQ(AttachSocketName(12), "dvquest-node12.sock");
  EXPECT_EQ(AttachSocketChoice("dvquest-node12.sock", 1), "dvquest-node12.sock");
  EXPECT_EQ(AttachSocketChoice("dvquest-node12.sock", 3), "dvquest-node12-3.sock");
  const std::pair<const char*, int> nodes[] = {
      {"dvquest-node3.sock", 3},    {"dvquest-node12-2.sock", 12},
      {"dvquest-node1-1.sock", -1}, {"dvquest-node.sock", -1},
      {"dvquest-nodex.sock", -1},   {"dvquest-node1.sock.old", -1},
      {"dvquest-node1-.sock", -1},  {"other.sock", -1},
  };
  for (auto [name, node] : nodes) EXPECT_EQ(AttachSocketNode(name), node) << name;

  int32_t node = 0;
  std::string name;
  ASSERT_TRUE(ParseAttachTitle(AttachTitle(7, "J\x81RGEN \x01"), node, name));
  EXPECT_EQ(node, 7);
  EXPECT_EQ(name, "J\u00fcRGEN \u263a");  // code page 437 as Unicode, no control left
  EXPECT_FALSE(ParseAttachTitle("Divquest node x: A", node, name));
  EXPECT_FALSE(ParseAttachTitle("vim", node, name));

  TempDir dir;
  mode_t umaskFound = umask(0);  // the socket is private whatever the umask
  auto door = MakeAttachConsole();
  EXPECT_EQ(door->AttachFd(), -1);  // headless until it listens
  door->Listen(AttachSocketName(3), AttachTitle(3, "A"));
  umask(umaskFound);
  struct stat st {};
  ASSERT_EQ(lstat("dvquest-node3.sock", &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_GE(door->AttachFd(), 0);  // the door's wait wakes for a sysop

  door->Restore();
  EXPECT_NE(lstat("dvquest-node3.sock", &st), 0);
  EXPECT_EQ(door->AttachFd(), -1);
  door->Restore();
}

TEST_F(AttachConsoleTest, SysopSeesTheScreenAndTypesTheSysopKeys) {
  const int listener = door->AttachFd();
  Sysop sysop(path);
  ASSERT_TRUE(sysop.connected());
  std::string first = sysop.Read(*door);
  EXPECT_EQ(first.rfind("\x1b]2;Divquest node 1: JOHN SMITH\a\x1b[?25l", 0), 0u) << first;
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_GE(door->InputFd(), 0);  // the sysop's keys wake the door now
  EXPECT_EQ(door->AttachFd(), listener);
#ifdef DVQUEST_HAVE_VTERM
  SysopTerminal term;
  term.Feed(first);
  ExpectShows(term, door->screen());
  const std::pair<int, char32_t> arrows[] = {
      {4, U'\u2191'}, {21, U'\u2193'}, {43, U'\u2192'}, {61, U'\u2190'}};
  for (auto [column, glyph] : arrows) EXPECT_EQ(term.At(24, column).chars[0], glyph) << column;
  EXPECT_EQ(term.At(24, 1).chars[0], U'1');
  EXPECT_EQ(term.At(25, 3).chars[0], U'F');
  EXPECT_EQ(term.Cursor(), std::make_pair(3, 19));
#endif

  // The sysop keys, as a UTF-8 terminal sends them.
  const struct {
    const char* typed;
    std::string key;
  } keys[] = {
      {"\x1b[A", Scan(0x48)},
      {"\x1b[B", Scan(0x50)},
      {"\x1bOC", Scan(0x4D)},
      {"\x1b[D", Scan(0x4B)},
      {"\x1b[H", Scan(0x47)},
      {"\x1bOR", Scan(0x3D)},
      {"\x1b[21~", Scan(0x44)},
      {"\x1b[20~", Scan(0x43)},
      {"\x1bx", Scan(0x2D)},
      {"\x7f", "\b"},
      {"\r", "\r"},
      {"\x1b", "\x1b"},
  };
  for (const auto& k : keys) {
    sysop.Type(k.typed);
    EXPECT_EQ(NextKey(*door), k.key) << k.typed + 1;
  }
  EXPECT_EQ(door->ReadKey(), "");

  // Changes reach the sysop as they are presented.
  door->Print("42");
  door->PutCell(25, 75, '1', 0x70);
  door->Beep();
  std::string delta = sysop.Read(*door);
  EXPECT_EQ(delta.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(delta.find('\a'), std::string::npos);
#ifdef DVQUEST_HAVE_VTERM
  term.Feed(delta);
  ExpectShows(term, door->screen());
#endif
  EXPECT_EQ(sysop.Read(*door), "");  // nothing new, nothing sent
}

TEST_F(AttachConsoleTest, SysopsComingAndGoingLeaveTheCallAlone) {
  const int listener = door->AttachFd();
  auto sysop = std::make_unique<Sysop>(path);
  sysop->Read(*door);

  // A second sysop is told and let go; the first stays.
  Sysop second(path);
  ASSERT_TRUE(second.connected());
  Serve(*door);
  EXPECT_EQ(Drain(second.fd()), kAttachBusy);
  EXPECT_TRUE(second.Closed());
  door->Print("x");
  EXPECT_NE(sysop->Read(*door), "");

  // Keys typed just before leaving still count; then the door is headless again.
  sysop->Type("\x1b[A\x1b[A");
  sysop->Leave();
  EXPECT_EQ(NextKey(*door), Scan(0x48));
  EXPECT_EQ(NextKey(*door), Scan(0x48));
  EXPECT_EQ(door->ReadKey(), "");
  EXPECT_EQ(door->InputFd(), -1);
  EXPECT_EQ(door->AttachFd(), listener);
  door->Print("after");
  Serve(*door);
  EXPECT_EQ(door->ReadKey(), "");

  // The next sysop gets the whole screen as it is now.
  Sysop back(path);
  std::string whole = back.Read(*door);
  EXPECT_NE(whole.find("\x1b[2J"), std::string::npos);
#ifdef DVQUEST_HAVE_VTERM
  SysopTerminal term;
  term.Feed(whole);
  ExpectShows(term, door->screen());
#endif

  // The door's end says goodbye and removes the socket.
  door->Restore();
  EXPECT_NE(Drain(back.fd()).find("\x1b[?25h"), std::string::npos);
  EXPECT_TRUE(back.Closed());
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
  EXPECT_FALSE(Sysop(path).connected());
}

TEST_F(AttachConsoleTest, SysopWhoStopsReadingDoesNotHoldUpTheDoor) {
  Sysop sysop(path);
  Serve(*door);
  ScreenModel& s = door->screen();
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 100; ++round) {  // far more than the socket holds
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) s.PutCell(r, c, 0xB0 + (r + c + round) % 3, (r * c + round));
    }
    Serve(*door);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(door->ReadKey(), "");

  // Once the sysop reads again, the screen catches up with the door.
  std::string all;
  for (int i = 0; i < 50; ++i) {
    std::string got = sysop.Read(*door);
    if (got.empty()) break;
    all += got;
  }
#ifdef DVQUEST_HAVE_VTERM
  SysopTerminal term;
  term.Feed(all);
  ExpectShows(term, s);
#else
  EXPECT_FALSE(all.empty());
#endif
}

TEST_F(AttachConsoleTest, TurnsWithinAFrameAreDrawnAtItsEndAndNothingHeldIsLost) {
  Sysop sysop(path);
  sysop.Read(*door);  // the whole screen; the frames since have ended
  ScreenModel& s = door->screen();
  auto written = [&](const std::string& text) {
    s.Write("\x1b[10;1H" + text);
    int64_t start = MonotonicMs();
    door->Present();
    return start;
  };
  written("first");
  int64_t start = written("second");
  bool withinFrame = MonotonicMs() - start < kAttachFrameMs;
  std::string drawn = Drain(sysop.fd(), 0);
  EXPECT_NE(drawn.find("first"), std::string::npos) << drawn;
  if (withinFrame) {  // a machine that stalled for a frame draws both at once
    EXPECT_EQ(drawn.find("second"), std::string::npos) << drawn;
    int64_t held = door->HeldOutputMs();
    EXPECT_GE(held, 0);  // the wait wakes for the held change
    EXPECT_LE(held, kAttachFrameMs);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(kAttachFrameMs));
  EXPECT_NE(sysop.Read(*door).find("second"), std::string::npos);
  EXPECT_EQ(door->HeldOutputMs(), -1);  // nothing held, nothing to wake for

  // What the last frame held goes out before the door says goodbye.
  written("first");
  written("third");
  door->Restore();
  drawn = Drain(sysop.fd());
  EXPECT_NE(drawn.find("third"), std::string::npos) << drawn;
}

// What a door that died leaves: a socket file nobody listens on.
void LeaveDeadSocket(const std::string& at) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, at.c_str());
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
}

TEST(AttachSocket, NameTakenDoorTakesTheNextFree) {
  const std::string path = AttachSocketName(2), next = AttachSocketChoice(path, 2);
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* what;
    std::function<void(std::unique_ptr<Console>& other)> leave;  // puts something at the path
    const char* listensAt;
    bool told;  // the sysop hears of another user's socket
  };
  const Case cases[] = {
      {"socket of a door that died", [&](std::unique_ptr<Console>&) { LeaveDeadSocket(path); },
       path.c_str(), false},
      {"socket of a live door",
       [&](std::unique_ptr<Console>& other) {
         other = MakeAttachConsole();
         other->Listen(path, "");
       },
       next.c_str(), false},
      {"live socket of another user",
       [&](std::unique_ptr<Console>& other) {
         other = MakeAttachConsole();
         other->Listen(path, "");
         EXPECT_EQ(lchown(path.c_str(), kNobody, kNobody), 0);
       },
       next.c_str(), true},
      {"plain file", [&](std::unique_ptr<Console>&) { std::ofstream(path) << "keep"; },
       next.c_str(), false},
      {"next name taken too",
       [&](std::unique_ptr<Console>& other) {
         other = MakeAttachConsole();
         other->Listen(path, "");
         std::ofstream(next) << "keep";
       },
       "dvquest-node2-3.sock", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::unique_ptr<Console> other;
    c.leave(other);
    struct stat before {};
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    std::vector<std::string> notices;
    auto door = MakeAttachConsole([&](const std::string& line) { notices.push_back(line); });
    door->Listen(path, "");
    ASSERT_GE(door->AttachFd(), 0);
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    const bool replaced = c.listensAt == path;
    if (!replaced) {
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode, before.st_mode);
    }
    Sysop sysop(c.listensAt);
    EXPECT_NE(sysop.Read(*door).find("\x1b[2J"), std::string::npos);
    ASSERT_EQ(notices.size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_NE(notices[0].find(path + " in "), std::string::npos) << notices[0];
      EXPECT_NE(notices[0].find("uid 65534"), std::string::npos) << notices[0];
      EXPECT_NE(notices[0].find("dvquest --attach " + next), std::string::npos) << notices[0];
    }
    door->Restore();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(c.listensAt)));
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(path)), !replaced);
    if (other) {
      EXPECT_TRUE(Sysop(path).connected());  // still the other door's
    }
  }
}

// Doors of one node starting at the same moment, each on a thread of its own:
// every door gets a name of its own, a sysop reaches each one at its name, and
// a door that ends removes its own socket (and its claim) only, never another
// live door's.
TEST(AttachSocket, DoorsRacingForOneNameAreAllReachable) {
  const std::string path = AttachSocketName(4);
  for (int doors : {2, 4}) {
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE(std::to_string(doors) + " doors, round " + std::to_string(round));
      TempDir dir;
      if (round % 2 == 1) LeaveDeadSocket(path);  // a dead door's in the way too
      std::vector<std::unique_ptr<Console>> door(static_cast<size_t>(doors));
      std::vector<std::thread> starting;
      std::atomic<int> ready{0};
      for (int i = 0; i < doors; ++i)
        starting.emplace_back([&, i] {
          door[static_cast<size_t>(i)] = MakeAttachConsole([](const std::string&) {});
          ++ready;
          while (ready < doors) std::this_thread::yield();
          door[static_cast<size_t>(i)]->Listen(path, "");
        });
      for (std::thread& t : starting) t.join();
      // Which door answers at each name: each name reaches exactly one door. (A
      // door's listener may hold the probe of a door that found it live: taken
      // first, as the door's wait would.)
      auto reachedAt = [&](const std::string& name) {
        for (auto& d : door)
          while (d != nullptr && d->AttachFd() >= 0 && Readable(d->AttachFd(), 0)) d->TakeAttach();
        int fd = ConnectTo(name);
        if (fd < 0) return -1;
        int found = -1, seen = 0;
        for (int i = 0; i < doors; ++i) {
          Console* d = door[static_cast<size_t>(i)].get();
          if (d != nullptr && d->AttachFd() >= 0 && Readable(d->AttachFd(), 0)) {
            found = i;
            ++seen;
            d->TakeAttach();
          }
        }
        close(fd);
        return seen == 1 ? found : -2;
      };
      std::vector<int> nameOf(static_cast<size_t>(doors), -1);
      for (int choice = 1; choice <= doors; ++choice) {
        int reached = reachedAt(AttachSocketChoice(path, choice));
        ASSERT_GE(reached, 0) << AttachSocketChoice(path, choice);
        EXPECT_EQ(nameOf[static_cast<size_t>(reached)], -1) << "door " << reached << " twice";
        nameOf[static_cast<size_t>(reached)] = choice;
      }
      // The doors end one by one, from the first name's on: the others stay reachable.
      for (int choice = 1; choice <= doors; ++choice) {
        for (int i = 0; i < doors; ++i)
          if (nameOf[static_cast<size_t>(i)] == choice) door[static_cast<size_t>(i)].reset();
        EXPECT_FALSE(std::filesystem::exists(
            std::filesystem::symlink_status(AttachSocketChoice(path, choice))));
        for (int later = choice + 1; later <= doors; ++later)
          EXPECT_GE(reachedAt(AttachSocketChoice(path, later)), 0) << later;
      }
      EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // no socket or claim left behind
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The client on a pseudo-terminal as the sysop's terminal, against the console.
class AttachClientTest : public AttachConsoleTest {
 protected:
  AttachClientTest() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("pty");
    found = Settings();
  }
  ~AttachClientTest() override {
    close(master);
    close(slave);
  }
  termios Settings() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  bool SameAsFound() const {
    termios t = Settings();
    return t.c_iflag == found.c_iflag && t.c_oflag == found.c_oflag && t.c_lflag == found.c_lflag &&
           std::memcmp(t.c_cc, found.c_cc, sizeof t.c_cc) == 0;
  }
  // The door presents until the sysop's terminal shows `text`; all it showed.
  std::string PresentUntil(const std::string& text) {
    std::string shown;
    for (int i = 0; i < 50 && shown.find(text) == std::string::npos; ++i) {
      Serve(*door);
      door->KeyWaiting();
      shown += Drain(master, 20);
    }
    return shown;
  }
  int master = -1, slave = -1;
  termios found{};
};

TEST_F(AttachClientTest, RelaysBothWaysAndPutsTheTerminalBack) {
  const int listener = door->AttachFd();
  const struct {
    const char* how;
    std::function<void()> end;
    const char* said;
  } cases[] = {
      {"Ctrl-]", [this] { EXPECT_EQ(write(master, "\x1d", 1), 1); }, "Detached."},
      {"SIGTERM", [] { kill(getpid(), SIGTERM); }, "Detached."},
      {"door ends", [this] { door->Restore(); }, "The door closed the connection."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    auto client =
        std::async(std::launch::async, [&] { return RunAttachClient(path, slave, slave); });
    std::string shown = PresentUntil("\x1b[2J");
    EXPECT_NE(shown.find("Ctrl-] to detach"), std::string::npos);
    EXPECT_EQ(Settings().c_lflag & (ICANON | ECHO | ISIG), 0u);
#ifdef DVQUEST_HAVE_VTERM
    SysopTerminal term;
    term.Feed(shown.substr(shown.find("\x1b[?25l")));
    ExpectShows(term, door->screen(), 24, 25);
    EXPECT_EQ(term.At(24, 4).chars[0], U'\u2191');
#endif
    // The sysop gives time with the Up arrow.
    ASSERT_EQ(write(master, "\x1b[A", 3), 3);
    EXPECT_EQ(NextKey(*door), Scan(0x48));

    c.end();
    shown = PresentUntil(c.said);
    ASSERT_EQ(client.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(client.get(), 0);
    EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
    EXPECT_NE(shown.find("\x1b[0m\x1b[?25h"), std::string::npos);
    EXPECT_TRUE(SameAsFound());
    // The call goes on without the sysop; a door that ended listens no more.
    NextKey(*door, 50);
    EXPECT_EQ(door->ReadKey(), "");
    EXPECT_EQ(door->InputFd(), -1);
    EXPECT_EQ(door->AttachFd(), std::string(c.how) == "door ends" ? -1 : listener);
  }
  EXPECT_EQ(RunAttachClient("dvquest-node9.sock", slave, slave), 1);  // no door there
}

}  // namespace

namespace {

// True when every control sequence in `shown` is one the painter writes (CSI
// with digits, ';' or '?' and H, m, J, h or l) and no other control byte than
// CR, LF and BEL stands in it.
bool OnlyPaintersControls(const std::string& shown, std::string& bad) {
  for (size_t i = 0; i < shown.size(); ++i) {
    auto c = static_cast<unsigned char>(shown[i]);
    if (c == 0x1b) {
      size_t j = i + 1;
      if (j >= shown.size() || shown[j] != '[') return bad = shown.substr(i, 8), false;
      while (++j < shown.size() && (std::isdigit(static_cast<unsigned char>(shown[j])) ||
                                    shown[j] == ';' || shown[j] == '?')) {
      }
      if (j >= shown.size() || std::string_view("HmJhl").find(shown[j]) == std::string::npos)
        return bad = shown.substr(i, j - i + 1), false;
      i = j;
    } else if ((c < 32 && c != '\r' && c != '\n' && c != '\a') || c == 0x7f || c == 0x9b) {
      return bad = shown.substr(i, 8), false;
    }
  }
  return true;
}

// A listener at `path` that sends `bytes` to whoever connects, then hangs up.
std::thread HostileDoor(const std::string& path, const std::string& bytes, int& listener) {
  listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(listen(listener, 1), 0);
  return std::thread([fd = listener, bytes] {
    int s = accept(fd, nullptr, nullptr);
    if (s < 0) return;
    EXPECT_EQ(write(s, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(s);
  });
}

}  // namespace

TEST_F(AttachClientTest, DrawsFromCellsNeverTheBytesReceived) {
  const std::string hostile =
      "\x1b]2;Divquest node 1: X\a"  // the door's title: taken, not shown
      "\x1b]52;c;ZXZpbA==\a"         // a clipboard write
      "\x1b[6n\x1b[c"                // requests a terminal answers on its own
      "\x1bP+q544e\x1b\\"            // a DCS query
      "\x9b"
      "6n"           // an 8-bit CSI
      "\x1b[?1049h"  // the other screen
      "\x1b[3;5H\x1b[1;31mred\x1b[0m \xe2\x80\xae text\r\n\a\a\a\a\a\x01\x7f\xc3";
  int listener = -1;
  std::thread door5 = HostileDoor("dvquest-node5.sock", hostile, listener);
  int code = RunAttachClient("dvquest-node5.sock", slave, slave);
  door5.join();
  close(listener);
  EXPECT_EQ(code, 0);
  std::string shown = Drain(master);
  ASSERT_NE(shown.find("Ctrl-] to detach.\r"), std::string::npos) << shown;
  std::string screen = shown.substr(shown.find('\n') + 1);
  std::string bad;
  EXPECT_TRUE(OnlyPaintersControls(screen, bad)) << testing::PrintToString(bad);
  EXPECT_EQ(screen.find("544e"), std::string::npos);  // the DCS went whole
  EXPECT_EQ(screen.find("ZXZpbA"), std::string::npos);
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\a'), 3);
#ifdef DVQUEST_HAVE_VTERM
  SysopTerminal term;
  term.Feed(screen.substr(0, screen.rfind("\x1b[0m\x1b[?25h")));  // before the goodbye scrolls
  EXPECT_EQ(term.At(3, 5).chars[0], U'r');
  EXPECT_EQ(term.At(3, 9).chars[0], U'?');  // the direction mark has no PC glyph
  EXPECT_EQ(term.At(3, 11).chars[0], U't');
#endif
  EXPECT_TRUE(SameAsFound());
}

TEST_F(AttachClientTest, RefusesASocketOfAnotherUser) {
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(geteuid(), 0u) << "the test makes sockets of another user";
  const struct {
    const char* what;
    bool listenAsNobody;  // else: the file is given to nobody
    const char* said;
  } cases[] = {
      {"file of another user", false, "the socket file belongs to uid 65534"},
      {"listener of another user", true, "the program listening on it belongs to uid 65534"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string theirs = "dvquest-node6.sock";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strcpy(addr.sun_path, theirs.c_str());
      if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(1);
      if (!c.listenAsNobody && lchown(theirs.c_str(), kNobody, kNobody) != 0) _exit(1);
      if (c.listenAsNobody && setresuid(kNobody, kNobody, kNobody) != 0) _exit(1);
      if (listen(fd, 4) != 0) _exit(1);
      if (write(ready[1], "x", 1) != 1) _exit(1);
      for (;;) {  // answers like a door: the title, then a screen
        int s = accept(fd, nullptr, nullptr);
        const char screen[] = "\x1b]2;Divquest node 6: X\a\x1b[2Jgrabbed";
        if (s >= 0 && write(s, screen, sizeof screen - 1) < 0) _exit(1);
      }
    }
    close(ready[1]);
    char b = 0;
    ASSERT_EQ(read(ready[0], &b, 1), 1);
    close(ready[0]);
    testing::internal::CaptureStderr();
    int code = RunAttachClient(theirs, slave, slave);
    std::string said = testing::internal::GetCapturedStderr();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    unlink(theirs.c_str());
    EXPECT_EQ(code, 1);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_NE(said.find("sudo -u '#65534' dvquest --attach " + theirs), std::string::npos) << said;
    EXPECT_EQ(Drain(master, 200), "");  // nothing reached the sysop's terminal
    EXPECT_TRUE(SameAsFound());
  }
}

TEST_F(AttachClientTest, WithoutANameFindsTheDoorsHere) {
  // A second door of node 1 in the same directory, a socket left by a door that
  // died, another user's socket.
  auto second = MakeAttachConsole();
  second->Listen(AttachSocketName(1), AttachTitle(1, "MARY JONES"));
  const std::string secondPath = AttachSocketChoice(path, 2);
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(secondPath)));
  int dead = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, "dvquest-node4.sock");
  ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(dead);
  auto others = MakeAttachConsole();
  others->Listen(AttachSocketName(5), AttachTitle(5, "OTHER"));
  ASSERT_EQ(lchown("dvquest-node5.sock", 65534, 65534), 0);

  auto run = [this](std::initializer_list<Console*> doors, const std::string& until) {
    testing::internal::CaptureStderr();
    auto client = std::async(std::launch::async, [&] { return RunAttachClient("", slave, slave); });
    std::string shown;
    for (int i = 0; i < 200 && client.wait_for(10ms) != std::future_status::ready; ++i) {
      for (Console* d : doors) {
        d->TakeAttach();  // as the wait does when the socket is readable
        d->Present();
      }
      shown += Drain(master, 10);
      if (!until.empty() && shown.find(until) != std::string::npos) door->Restore();
    }
    if (client.wait_for(0s) != std::future_status::ready) door->Restore();  // never hang
    EXPECT_EQ(client.wait_for(2s), std::future_status::ready);
    shown += Drain(master, 50);
    std::string said = testing::internal::GetCapturedStderr();
    return std::make_tuple(client.get(), shown, said);
  };

  auto [code, shown, said] = run({door.get(), second.get(), others.get()}, "");
  EXPECT_EQ(code, 0);
  EXPECT_NE(shown.find("     1  JOHN SMITH"), std::string::npos) << shown;
  EXPECT_NE(shown.find("  dvquest-node1.sock\r"), std::string::npos) << shown;
  EXPECT_NE(shown.find("     1  MARY JONES"), std::string::npos) << shown;
  EXPECT_NE(shown.find("  dvquest-node1-2.sock\r"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("node4"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("OTHER"), std::string::npos) << shown;
  EXPECT_NE(said.find("dvquest-node5.sock: the socket file belongs to uid 65534"),
            std::string::npos)
      << said;

  // With one door left answering, it is attached to at once.
  second->Restore();
  others->Restore();
  std::tie(code, shown, said) = run({door.get()}, "F10=Chat");
  EXPECT_EQ(code, 0);
  EXPECT_NE(shown.find("Attached to dvquest-node1.sock;"), std::string::npos) << shown;
  EXPECT_NE(shown.find("The door closed the connection."), std::string::npos) << shown;
  EXPECT_TRUE(SameAsFound());

  // With none, the sysop is told so.
  std::tie(code, shown, said) = run({}, "");
  EXPECT_EQ(code, 1);
  EXPECT_NE(said.find("no door offers its screen in this directory"), std::string::npos) << said;
}
