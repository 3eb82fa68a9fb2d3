// The built program as a real door: on a pty line left cooked, as BBS packages
// start doors, and on an accepted TCP socket speaking telnet.
#ifdef DVQUEST_HAVE_VTERM

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/door_process.h"
#include "tests/test_support.h"
#include "tests/tmux_session.h"

namespace {

using namespace std::chrono_literals;

std::string Line(const std::string& file, int number) {
  std::istringstream in(file);
  std::string line;
  for (int i = 0; i < number && std::getline(in, line);) ++i;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A connected pair on loopback: the door's end (accepted) and the caller's.
struct TcpPair {
  int door = -1, caller = -1;
};

int Listen(uint16_t& port) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(s, 4);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return s;
}

TcpPair ConnectPair() {
  uint16_t port = 0;
  int listener = Listen(port);
  TcpPair p;
  p.caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(p.caller, reinterpret_cast<sockaddr*>(&a), sizeof a);
  p.door = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  return p;
}

class DoorEndToEnd : public ::testing::Test {
 protected:
  DoorEndToEnd() { WriteDoorFiles(dir.path().string()); }
  std::string DoorSys() { return dir.Read("DOOR.SYS"); }
  TempDir dir;
};

TEST_F(DoorEndToEnd, CookedPtyLineAsABbsStartsIt) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ::tcgetattr(slave, &before);
  ASSERT_TRUE(before.c_lflag & ECHO);  // cooked, as the BBS leaves it
  {
    DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, dir.path().string(), slave,
                     {.controllingTty = true});
    CallerEnd caller(::dup(master), false);
    ASSERT_EQ(PlayWholeCall(caller), "");
    EXPECT_EQ(door.Wait(), 0);
    // The pty carried the call only: the sysop's status line never reached it.
    EXPECT_EQ(caller.transcript().find("HOME=Help"), std::string::npos)
        << caller.transcript().substr(caller.transcript().find("HOME=Help") - 300, 400);
    EXPECT_EQ(caller.transcript().find("Dvquest Ver"), std::string::npos);
    termios after{};
    ::tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
  }
  ::close(slave);
  ::close(master);
  std::string doorSys = DoorSys();
  EXPECT_EQ(Line(doorSys, 1), "COM1:");
  EXPECT_EQ(Line(doorSys, 10), "JOHN SMITH");
  EXPECT_NE(dir.Read("Dvquest.BUL").find(" 500 ,John Smith"), std::string::npos);
}

// What the caller is sent up to the first question, on a pty and on a pipe.
std::string OpeningBytes(const std::string& directory, bool pty) {
  int doorIn = -1, doorOut = -1, callerFd = -1, callerOut = -1;
  int master = -1, slave = -1;
  if (pty) {
    ::openpty(&master, &slave, nullptr, nullptr, nullptr);
    doorIn = doorOut = slave;
    callerFd = master;
    callerOut = ::dup(master);
  } else {
    int toDoor[2], fromDoor[2];
    if (::pipe(toDoor) != 0 || ::pipe(fromDoor) != 0) return "";
    doorIn = toDoor[0];
    doorOut = fromDoor[1];
    callerFd = fromDoor[0];
    callerOut = toDoor[1];
  }
  std::string sent;
  {
    // The door's standard input and output are two different descriptors here.
    pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();
      if (pty) ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(doorIn, 0);
      ::dup2(doorOut, 1);
      for (int fd = 3; fd < 256; ++fd) ::close(fd);
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      ::execl(DVQUEST_BINARY, DVQUEST_BINARY, "DVQUEST.CFG", "FD", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(doorIn);
    if (doorOut != doorIn) ::close(doorOut);
    // The caller's keys go in through callerOut; CallerEnd answers the probe on callerFd,
    // which for a pipe is the wrong way: answer it by hand.
    CallerEnd caller(callerFd, false);
    bool answered = pty;  // on a pty the caller's end answers the probe itself
    for (int i = 0; i < 100 && !caller.ScreenHas("Get Instructions?"); ++i) {
      caller.Drain(50ms);
      if (!answered && caller.transcript().find("\x1b[6n") != std::string::npos) {
        ssize_t n = ::write(callerOut, "\x1b[1;1R", 6);
        (void)n;
        answered = true;
      }
    }
    sent = caller.transcript();
    ssize_t n = ::write(callerOut, ".", 1);  // any key: straight into the game
    (void)n;
    ::close(callerOut);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  return sent;
}

TEST_F(DoorEndToEnd, PtyAndPipeCarryTheSameBytes) {
  std::string onPty = OpeningBytes(dir.path().string(), true);
  std::string onPipe = OpeningBytes(dir.path().string(), false);
  const std::string E = "\x1b";
  // The start-up clear, the probe, then the title and the question exactly as
  // the door words them.
  EXPECT_EQ(onPipe.substr(0, 6), "\f " + E + "[6n");
  std::string title = E + "[4;24f" + E + "[1;33;45m ===> The Game of Divquest <=== " + E + "[0m";
  EXPECT_NE(onPipe.find(title), std::string::npos) << onPipe;
  std::string question = E + "[10;27f" + E + "[1;33;40mGet Instructions? [y/N] > " + E + "[0m";
  EXPECT_NE(onPipe.find(question), std::string::npos) << onPipe;
  EXPECT_EQ(onPty, onPipe);
}

// The first bytes a caller on a telnet socket gets, up to the first question:
// the start-up clear goes first, whatever the drop file and the terminal.
TEST_F(DoorEndToEnd, TheCallersFirstScreenStartsClean) {
  const std::string E = "\x1b", probe = " " + E + "[6n", clear = E + "[1;37;40m" + E + "[2J";
  const std::string title =
      E + "[4;24f" + E + "[1;33;45m ===> The Game of Divquest <=== " + E + "[0m";
  const std::string notAnsi = "You must be ANSI compatible to play this game";
  struct Case {
    const char* dropFile;
    bool answersProbe;
    std::string first;  // the transcript begins so
    const char* shown;  // then waited for
  } cases[] = {
      // A form feed for a drop file that says nothing of ANSI; the ANSI clear
      // once the probe finds it, as xterm-like terminals ignore the form feed.
      {"DOOR.SYS", true, "\f" + probe + clear + title, "Get Instructions? [y/N] >"},
      {"SFDOORS.DAT", true, clear + probe + title, "Get Instructions? [y/N] >"},
      {"DOOR.SYS", false, "\f" + probe + notAnsi + "\r\n", "Press <ENTER> to Continue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dropFile) + (c.answersProbe ? " answers" : " silent"));
    // SFDOORS.DAT line 10 says the caller has ANSI.
    dir.Write("SFDOORS.DAT",
              "1\r\nJOHN SMITH\r\nSECRET\r\nJOHN\r\n2400\r\n1\r\n60\r\n0\r\nC:\\\r\nTRUE\r\n");
    dir.Write("DVQUEST.CFG", std::string(c.dropFile) + "\r\nTestBBS\r\nSam\r\nSysop\r\n");
    TcpPair pair = ConnectPair();
    auto started = std::chrono::steady_clock::now();
    DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, dir.path().string(), pair.door);
    ::close(pair.door);
    CallerEnd caller(pair.caller, true, c.answersProbe);
    ASSERT_TRUE(caller.WaitFor(c.shown)) << caller.transcript();
    auto shownAfter = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(caller.transcript().substr(0, c.first.size()), c.first);
    if (c.answersProbe) {
      // The pause ended with the terminal's report, not two seconds on.
      EXPECT_LT(shownAfter, 1900ms);
      size_t once = caller.transcript().find(clear);
      EXPECT_EQ(caller.transcript().find(clear, once + 1), std::string::npos);
    } else {
      EXPECT_EQ(caller.transcript().find(E + "[2J"), std::string::npos);
    }
    caller.HangUp();
    EXPECT_EQ(door.Wait(3000ms), 0);
  }
}

TEST_F(DoorEndToEnd, SigtermDuringPlayGivesEverythingBack) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ::tcgetattr(slave, &before);
  std::string old = DoorSys();
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, dir.path().string(), slave,
                   {.controllingTty = true});
  CallerEnd caller(::dup(master), false);
  ASSERT_TRUE(caller.WaitFor("Get Instructions? [y/N] >"));
  caller.Type("n");
  ASSERT_TRUE(caller.WaitFor("What Number or Letter to change?"));
  caller.Type("1");
  ::kill(door.pid(), SIGTERM);
  EXPECT_EQ(door.Wait(3000ms), 0);
  termios after{};
  ::tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  std::string back = DoorSys();
  EXPECT_EQ(std::count(back.begin(), back.end(), '\n'), std::count(old.begin(), old.end(), '\n'));
  EXPECT_EQ(Line(back, 10), "JOHN SMITH");
  int leftovers = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path()))
    leftovers += e.path().filename().string().find(".new") != std::string::npos;
  EXPECT_EQ(leftovers, 0);
  EXPECT_THAT(CallLogEntries(dir.path().string()).back(),
              ::testing::StartsWith("node 1 call ended: signal SIGTERM, "));
  ::close(slave);
  ::close(master);
}

// A caller on a serial device (a pty standing in for it) who sits idle at the first
// question: the door closes and opens the device again from 50 seconds in (each
// time after a 2-second pause, until 55), and a key typed after that is still
// answered at once.
TEST_F(DoorEndToEnd, SerialLineIsStillHeardAfterTheIdlePortReset) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ::setenv("DVQUEST_COM1", ::ttyname(slave), 1);
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG"}, dir.path().string(), null);
  ::unsetenv("DVQUEST_COM1");
  ::close(null);
  CallerEnd caller(::dup(master), false);
  ASSERT_TRUE(caller.WaitFor("Get Instructions? [y/N] >"));
  caller.Drain(60s);
  auto typed = std::chrono::steady_clock::now();
  caller.Type("n");
  ASSERT_TRUE(caller.WaitFor("What Number or Letter to change?", 8s));
  EXPECT_LT(std::chrono::steady_clock::now() - typed, 1s);
  ::kill(door.pid(), SIGTERM);
  EXPECT_EQ(door.Wait(3000ms), 0);
  EXPECT_EQ(Line(DoorSys(), 10), "JOHN SMITH");
  ::close(slave);
  ::close(master);
}

TEST_F(DoorEndToEnd, TelnetSocketAndHangUp) {
  TcpPair pair = ConnectPair();
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, dir.path().string(), pair.door);
  ::close(pair.door);
  CallerEnd caller(pair.caller, true);
  ASSERT_TRUE(caller.WaitFor("Get Instructions? [y/N] >"));
  // The door asked for character mode and its own echo.
  const std::string& t = caller.transcript();
  EXPECT_EQ(t.find("\xff"), std::string::npos);  // no telnet command left on the screen
  caller.Type("n");
  ASSERT_TRUE(caller.WaitFor("What Number or Letter to change?"));
  // Enter as CR NUL and CR LF, as clients send it: one Enter each.
  caller.Type(".");
  ASSERT_TRUE(caller.WaitFor("Quit anyway?"));
  caller.Type("n\r\n");
  caller.Drain(500ms);
  EXPECT_FALSE(caller.ScreenHas("The solution was"));
  // The caller hangs up at the prompt: the door ends and gives DOOR.SYS back.
  std::string old = DoorSys();
  auto hungUp = std::chrono::steady_clock::now();
  caller.HangUp();
  EXPECT_EQ(door.Wait(3000ms), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - hungUp, 1000ms);
  std::string back = DoorSys();
  EXPECT_EQ(Line(back, 10), "JOHN SMITH");
  EXPECT_EQ(std::count(back.begin(), back.end(), '\n'), std::count(old.begin(), old.end(), '\n'));
  EXPECT_THAT(CallLogEntries(dir.path().string()).back(),
              ::testing::StartsWith("node 1 call ended: lost carrier, "));
}

// A time zone whose summer time starts (or ends) a few seconds from now, in a
// POSIX TZ string of its own: "XST0XDT-1,<day>/<time>,<day>/<time>", days
// counted from 0.
std::string TzWithSummerTimeChangingIn(int seconds, bool starts) {
  const time_t now = ::time(nullptr);
  // The change comes at standard time when summer time starts, at summer time
  // (an hour later) when it ends.
  const time_t at = now + seconds + (starts ? 0 : 3600);
  std::tm change{};
  ::gmtime_r(&at, &change);
  char when[32];
  std::snprintf(when, sizeof when, "%d/%02d:%02d:%02d", change.tm_yday, change.tm_hour,
                change.tm_min, change.tm_sec);
  const std::string otherDay = std::to_string((change.tm_yday + 180) % 365) + "/0";
  return std::string("XST0XDT-1,") + (starts ? when + ("," + otherDay) : otherDay + "," + when);
}

// The real door under a clock that really steps: summer time starts in one
// door's zone and ends in the other's a few seconds into the call. Neither
// caller is thrown out ("Keyboard timeout") or runs out of time, and both
// drop files get back the hour, less the minute at most the call took.
TEST_F(DoorEndToEnd, SummerTimeChangingDuringTheCallKeepsItsMinutes) {
  TempDir other;
  WriteDoorFiles(other.path().string());
  const char* savedTz = std::getenv("TZ");
  const std::string kept = savedTz != nullptr ? savedTz : "";
  struct Call {
    std::unique_ptr<DoorProcess> door;
    std::unique_ptr<CallerEnd> caller;
    std::string tz;
  } calls[2];
  const std::string directories[2] = {dir.path().string(), other.path().string()};
  for (int i = 0; i < 2; ++i) {
    calls[i].tz = TzWithSummerTimeChangingIn(4, i == 0);
    ::setenv("TZ", calls[i].tz.c_str(), 1);  // the door inherits it
    TcpPair pair = ConnectPair();
    calls[i].door = std::make_unique<DoorProcess>(
        DVQUEST_BINARY, std::vector<std::string>{"DVQUEST.CFG", "FD"}, directories[i], pair.door);
    ::close(pair.door);
    calls[i].caller = std::make_unique<CallerEnd>(pair.caller, true);
  }
  if (savedTz != nullptr) {
    ::setenv("TZ", kept.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  for (Call& call : calls) {
    SCOPED_TRACE(call.tz);
    ASSERT_TRUE(call.caller->WaitFor("Get Instructions? [y/N] >"));
    call.caller->Type("n");
    ASSERT_TRUE(call.caller->WaitFor("What Number or Letter to change?"));
  }
  std::this_thread::sleep_for(5s);  // the change has come in both zones
  for (int i = 0; i < 2; ++i) {
    Call& call = calls[i];
    SCOPED_TRACE(call.tz);
    call.caller->Type(".");
    ASSERT_TRUE(call.caller->WaitFor("Quit anyway?")) << ScreenDump(call.caller->screen());
    call.caller->Type("y\r");
    EXPECT_TRUE(call.caller->WaitFor("Thank you for using"));
    EXPECT_EQ(call.door->Wait(3000ms), 0);
    for (const char* ending : {"Keyboard timeout", "expired"})
      EXPECT_EQ(call.caller->transcript().find(ending), std::string::npos) << ending;
    const std::string back = (i == 0 ? dir : other).Read("DOOR.SYS");
    const std::string left = Line(back, 19);
    EXPECT_TRUE(left == "60" || left == "59") << "minutes left: " << left;
  }
}

TEST_F(DoorEndToEnd, TelnetSocketPlayedToAWin) {
  TcpPair pair = ConnectPair();
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, dir.path().string(), pair.door);
  ::close(pair.door);
  CallerEnd caller(pair.caller, true);
  ASSERT_EQ(PlayWholeCall(caller), "");
  EXPECT_EQ(door.Wait(), 0);
  // The call log has its start, the score and its end.
  std::vector<std::string> log = CallLogEntries(dir.path().string());
  ASSERT_EQ(log.size(), 3u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[0],
            "node 1 call began: \"JOHN SMITH\", DOOR.SYS, remote on stdin/stdout (telnet socket), "
            "60 minutes left");
  EXPECT_EQ(log[1], "node 1 score 500 placed 1 on the top ten");
  EXPECT_THAT(log[2], ::testing::MatchesRegex("node 1 call ended: quit, [0-9]+ minutes? used"));
}

// Everything readable on `fd` until its end, waiting at most `timeout`.
std::string ReadToEnd(int fd, std::chrono::milliseconds timeout) {
  std::string got;
  auto until = std::chrono::steady_clock::now() + timeout;
  char buf[4096];
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) != 1) continue;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// A door with no terminal of its own that cannot start: the sysop reads why in
// one line on standard error (a pipe) while the caller's socket stays silent;
// with standard error on the caller's socket itself, nothing is written there.
TEST_F(DoorEndToEnd, HeadlessStartUpFailureReachesStandardErrorNeverTheCaller) {
  dir.Write("ODD.CFG", "DOOR.TXT\r\nTestBBS\r\nSam\r\nSysop\r\n");
  dir.Write("NODROP.CFG", "MISSING\\DOOR.SYS\r\nTestBBS\r\nSam\r\nSysop\r\n");
  struct Case {
    std::vector<std::string> arguments;
    bool stderrOnTheLine;
    const char* told;
  };
  const Case cases[] = {
      {{}, false, "no configuration file has been specified"},
      {{"ODD.CFG", "FD"}, false, "DOOR.TXT, is none of the known formats"},
      {{"NODROP.CFG", "FD"}, false, "error 53 (File not found) at location 30: no drop file"},
      {{"ODD.CFG", "FD"}, true, nullptr},
  };
  struct Run {
    int caller = -1, errors = -1;
    std::unique_ptr<DoorProcess> door;
  };
  std::vector<Run> runs;
  for (const Case& c : cases) {  // all at once: each waits seconds on its error screen
    int pair[2], err[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    Run run;
    run.door =
        std::make_unique<DoorProcess>(DVQUEST_BINARY, c.arguments, dir.path().string(), pair[0],
                                      DoorStart{.stderrFd = c.stderrOnTheLine ? pair[0] : err[1]});
    ::close(pair[0]);
    ::close(err[1]);
    run.caller = pair[1];
    run.errors = err[0];
    runs.push_back(std::move(run));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].told ? cases[i].told : "standard error on the caller's socket");
    EXPECT_EQ(runs[i].door->Wait(15000ms), 0);
    EXPECT_EQ(ReadToEnd(runs[i].caller, 1000ms), "");  // the caller was sent nothing
    std::string said = ReadToEnd(runs[i].errors, 1000ms);
    if (cases[i].told != nullptr) {
      EXPECT_EQ(said.rfind("dvquest: ", 0), 0u) << said;
      EXPECT_NE(said.find(cases[i].told), std::string::npos) << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    } else {
      EXPECT_EQ(said, "");
    }
    ::close(runs[i].caller);
    ::close(runs[i].errors);
  }
  // The error log keeps its line as before.
  EXPECT_EQ(dir.Read("LINTEL.ERR").rfind("Lintel: ERROR #  53  in Line 30  ON ", 0), 0u);
}

// Two doors of node 1 in one directory both offer their screens, and the sysop's
// `dvquest --attach` without a name lists them.
TEST_F(DoorEndToEnd, TwoDoorsOfOneNodeBothOfferTheirScreens) {
  int first[2], second[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, first), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, second), 0);
  DoorProcess one(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, dir.path().string(), first[0]);
  ::close(first[0]);
  CallerEnd callerOne(first[1], false);
  ASSERT_TRUE(callerOne.WaitFor("Get Instructions? [y/N] >"));
  DoorProcess two(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, dir.path().string(), second[0]);
  ::close(second[0]);
  CallerEnd callerTwo(second[1], false);
  ASSERT_TRUE(callerTwo.WaitFor("Get Instructions? [y/N] >"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "dvquest-node1.sock"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "dvquest-node1-2.sock"));

  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  DoorProcess sysop(DVQUEST_BINARY, {"--attach"}, dir.path().string(), out[1]);
  ::close(out[1]);
  EXPECT_EQ(sysop.Wait(), 0);
  std::string listed = ReadToEnd(out[0], 1000ms);
  ::close(out[0]);
  EXPECT_NE(listed.find("     1  JOHN SMITH"), std::string::npos) << listed;
  EXPECT_NE(listed.find("  dvquest-node1.sock\r\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("  dvquest-node1-2.sock\r\n"), std::string::npos) << listed;

  // Each door goes on with its caller and removes its own socket only.
  callerTwo.HangUp();
  EXPECT_EQ(two.Wait(3000ms), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "dvquest-node1-2.sock"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "dvquest-node1.sock"));
  callerOne.HangUp();
  EXPECT_EQ(one.Wait(3000ms), 0);
}

// The attach socket's name held by another user's listener: the door takes the
// next name and says so on standard error (a pipe), never on the caller's line.
TEST_F(DoorEndToEnd, AttachNameOfAnotherUserIsToldAndPassedBy) {
  ASSERT_EQ(::geteuid(), 0u) << "the test gives a socket to another user";
  int theirs = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string taken = (dir.path() / "dvquest-node1.sock").string();
  ASSERT_LT(taken.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, taken.data(), taken.size());
  ASSERT_EQ(::bind(theirs, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(theirs, 4), 0);
  ASSERT_EQ(::lchown(taken.c_str(), 65534, 65534), 0);

  int pair[2], err[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, dir.path().string(), pair[0],
                   {.stderrFd = err[1]});
  ::close(pair[0]);
  ::close(err[1]);
  CallerEnd caller(pair[1], false);
  ASSERT_TRUE(caller.WaitFor("Get Instructions? [y/N] >"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "dvquest-node1-2.sock"));
  caller.HangUp();
  EXPECT_EQ(door.Wait(3000ms), 0);
  std::string said = ReadToEnd(err[0], 1000ms);
  ::close(err[0]);
  ::close(theirs);
  EXPECT_NE(said.find("dvquest: the attach socket dvquest-node1.sock in "), std::string::npos)
      << said;
  EXPECT_NE(said.find("(uid 65534); this door's local screen is on dvquest-node1-2.sock"),
            std::string::npos)
      << said;
  EXPECT_EQ(caller.transcript().find("attach socket"), std::string::npos);
}

TEST_F(DoorEndToEnd, RealTelnetClient) {
  if (!TmuxSession::Available() || std::system("command -v telnet >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tmux or telnet missing";
  uint16_t port = 0;
  int listener = Listen(port);
  TmuxSession client("telnet 127.0.0.1 " + std::to_string(port), dir.path().string());
  int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  ASSERT_GE(accepted, 0);
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, dir.path().string(), accepted);
  ::close(accepted);
  ASSERT_TRUE(client.WaitFor("Get Instructions? [y/N] >", 8000ms));
  client.Type("n");
  ASSERT_TRUE(client.WaitFor("What Number or Letter to change?", 8000ms));
  // At the continue prompt the door echoes nothing: neither may the client.
  client.Type("=");
  ASSERT_TRUE(client.WaitFor("Press <ENTER> to Continue"));
  client.Type("x");
  ASSERT_TRUE(client.WaitFor("Play another Game of Divquest? [Y/n] >"));
  std::string shown;
  for (const std::string& row : client.Screen()) shown += row + "\n";
  EXPECT_EQ(shown.find('x'), std::string::npos) << shown;
  client.Type("n");
  client.Keys("Enter");
  ASSERT_TRUE(client.WaitFor("Thank you for using"));
  EXPECT_TRUE(client.WaitFor("Connection closed by foreign host."));
  EXPECT_EQ(door.Wait(), 0);
}

}  // namespace

#endif
