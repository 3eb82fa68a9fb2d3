// The built door against callers and local users who do not play fair: a
// caller who stops reading, another node holding the score lock, a hang-up
// signal that comes before the door has started.
#ifdef DVQUEST_HAVE_VTERM

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/door_process.h"
#include "tests/test_support.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// A loopback TCP connection whose buffers are small, so that a caller who does
// not read fills the line soon: {the door's accepted end, the caller's end}.
// `callerSegment`, when set, is the caller's largest segment, as over the
// internet: loopback's own (about 64 KB) would have the caller's kernel reopen
// its window only in lumps far bigger than its small buffer.
std::pair<int, int> SmallTcpConnection(int callerSegment = 0) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  int caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int small = 4096;
  ::setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);  // before connect
  if (callerSegment > 0) {
    ::setsockopt(caller, IPPROTO_TCP, TCP_MAXSEG, &callerSegment, sizeof callerSegment);
  }
  ::connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int door = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::setsockopt(door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  ::close(listener);
  return {door, caller};
}

class HostileDoorTest : public ::testing::Test {
 protected:
  HostileDoorTest() {
    WriteDoorFiles(dir.path().string());
    doorSysBefore = InodeOf("DOOR.SYS");
  }
  ino_t InodeOf(const std::string& name) const {
    struct stat st {};
    return ::stat((dir.path() / name).c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // DOOR.SYS was written back: replaced by a new file holding the caller.
  void ExpectDoorSysWrittenBack() const {
    EXPECT_NE(InodeOf("DOOR.SYS"), doorSysBefore);
    EXPECT_NE(dir.Read("DOOR.SYS").find("\r\nJOHN SMITH\r\n"), std::string::npos);
  }
  TempDir dir;
  ino_t doorSysBefore = 0;
};

// Callers who stop reading while the door has much to say (every "!" redraws
// the whole board): one on TCP reads nothing; one on a pty takes a few bytes
// now and then (4 every 5 s). Both are let go within 70 s, as if they had hung
// up: DOOR.SYS back, no goodbye, exit 0. A third, on TCP with an internet
// caller's segment size, reads steadily at 300 bit/s (30 bytes a second): it
// is kept, and ends cleanly when it hangs up. The rule is a minute of real
// time (its arithmetic is StallCount's test); this one test waits it for all
// three at once.
TEST_F(HostileDoorTest, StalledCallersAreLetGo) {
  auto [doorFd, callerFd] = SmallTcpConnection();
  DoorProcess silent(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, dir.path().string(), doorFd);
  ::close(doorFd);
  CallerEnd silentCaller(callerFd, true);

  TempDir trickleDir;
  WriteDoorFiles(trickleDir.path().string());
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  DoorProcess trickle(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, trickleDir.path().string(), slave);
  ::close(slave);
  CallerEnd trickleCaller(::dup(master), false);

  TempDir slowDir;
  WriteDoorFiles(slowDir.path().string());
  struct stat before {};
  ::stat((slowDir.path() / "DOOR.SYS").c_str(), &before);
  const ino_t slowDoorSysBefore = before.st_ino;
  auto [slowDoorFd, slowFd] = SmallTcpConnection(536);
  DoorProcess slow(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, slowDir.path().string(), slowDoorFd);
  ::close(slowDoorFd);
  CallerEnd slowCaller(slowFd, true);
  for (CallerEnd* caller : {&silentCaller, &trickleCaller, &slowCaller}) {
    ASSERT_TRUE(caller->WaitFor("Get Instructions? [y/N] >")) << caller->transcript();
    caller->Type("n" + std::string(300, '!'));
  }

  // The slow caller's line delivers 30 bytes a second by the clock, however
  // late this loop runs under load. The loop goes on a few seconds past the
  // let-go of the other two: had the slow door been given up at its minute
  // too, it would have ended by then.
  auto stalled = SteadyClock::now();
  int silentExit = -1, trickleExit = -1;
  SteadyClock::duration letGoAfter{};
  size_t slowRead = 0;
  for (int tenth = 0; SteadyClock::now() - stalled < 70s; ++tenth) {
    std::this_thread::sleep_for(100ms);
    auto elapsed = SteadyClock::now() - stalled;
    pollfd p{master, POLLIN, 0};
    char few[4];
    if (tenth % 50 == 0 && ::poll(&p, 1, 0) > 0 && ::read(master, few, sizeof few) < 0) break;
    size_t due = static_cast<size_t>(30 * std::chrono::duration<double>(elapsed).count());
    char lineful[256];
    pollfd q{slowFd, POLLIN, 0};
    if (due > slowRead && ::poll(&q, 1, 0) > 0) {
      ssize_t n = ::read(slowFd, lineful, std::min(due - slowRead, sizeof lineful));
      if (n <= 0) break;
      slowRead += static_cast<size_t>(n);
    }
    if (silentExit == -1) silentExit = silent.Wait(0ms);
    if (trickleExit == -1) trickleExit = trickle.Wait(0ms);
    if (silentExit == -1 || trickleExit == -1) {
      letGoAfter = elapsed;
    } else if (elapsed - letGoAfter >= 3s) {
      break;
    }
  }
  EXPECT_LT(letGoAfter, 70s);
  EXPECT_EQ(silentExit, 0);
  EXPECT_EQ(trickleExit, 0);
  ExpectDoorSysWrittenBack();
  silentCaller.Drain(300ms);
  EXPECT_EQ(silentCaller.transcript().find("Thank you for using"), std::string::npos);
  ::close(master);

  EXPECT_EQ(slow.Wait(0ms), -1) << "the caller reading at 30 bytes a second was let go";
  slowCaller.HangUp();
  EXPECT_EQ(slow.Wait(5000ms), 0);
  struct stat after {};
  ASSERT_EQ(::stat((slowDir.path() / "DOOR.SYS").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, slowDoorSysBefore);
  EXPECT_NE(slowDir.Read("DOOR.SYS").find("\r\nJOHN SMITH\r\n"), std::string::npos);
}

// Another node (here the test) holds the score board's lock for ever; the
// caller who enters a score meanwhile hangs up, by SIGHUP or by closing the
// line (seen by the lock wait itself), and the door ends at once, DOOR.SYS back.
TEST_F(HostileDoorTest, HangUpWhileAnotherNodeHoldsTheScoreLock) {
  const std::string scores = "Dvquest.BLT\r\n" + std::string(" 700 ,Ann\r\n");
  for (bool lineClosed : {false, true}) {
    SCOPED_TRACE(lineClosed ? "the line closed" : "SIGHUP");
    dir.Write("Dvquest.BUL", scores);
    int lock = ::open((dir.path() / "Dvquest.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    auto [doorFd, callerFd] = SmallTcpConnection();
    DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, dir.path().string(), doorFd);
    ::close(doorFd);
    CallerEnd caller(callerFd, true);
    ASSERT_TRUE(caller.WaitFor("Get Instructions? [y/N] >"));
    caller.Type("n");
    ASSERT_TRUE(caller.WaitFor("What Number or Letter to change?"));
    caller.Drain(300ms);
    caller.Type("-");
    caller.Drain(1000ms);  // the door waits for the lock
    if (lineClosed) {
      caller.HangUp();
    } else {
      ::kill(door.pid(), SIGHUP);
    }
    auto hungUp = SteadyClock::now();
    EXPECT_EQ(door.Wait(3000ms), 0);
    EXPECT_LT(SteadyClock::now() - hungUp, 3s);
    EXPECT_EQ(dir.Read("Dvquest.BUL"), scores);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Dvquest.BLT"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "LINTEL.ERR"));
    ExpectDoorSysWrittenBack();
    doorSysBefore = InodeOf("DOOR.SYS");
    ::close(lock);
  }
}

// A hang-up or termination signal that is already there when the program
// starts (held back across exec, as a careful starter does) reaches the door's
// handler, not the default action: the call ends as a hang-up, DOOR.SYS back.
TEST_F(HostileDoorTest, SignalAtTheStartEndsTheCallCleanly) {
  for (int signal : {SIGHUP, SIGTERM}) {
    auto [doorFd, callerFd] = SmallTcpConnection();
    DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, dir.path().string(), doorFd,
                     {.heldSignal = signal});
    ::close(doorFd);
    CallerEnd caller(callerFd, true);
    EXPECT_EQ(door.Wait(3000ms), 0) << strsignal(signal);
    ExpectDoorSysWrittenBack();
    doorSysBefore = InodeOf("DOOR.SYS");
  }
}

// A starter that blocks nothing and hangs up at once: the signal meets the
// door at one of its very first system calls (strace delivers it there, the
// same moment on every run). The handlers come before every one of them, so the
// call ends as a hang-up, DOOR.SYS back. Only the C library's own start-up,
// before main, is left to a starter that holds the signals back.
TEST_F(HostileDoorTest, SignalAtTheFirstSystemCallsEndsTheCallCleanly) {
  const char* strace = "/usr/bin/strace";
  if (::access(strace, X_OK) != 0) GTEST_SKIP() << "strace missing";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime makes these system calls itself before main";
#endif
  for (const char* signal : {"SIGHUP", "SIGTERM"})
    for (const char* call : {"rt_sigprocmask", "openat", "pipe2", "fcntl"}) {
      SCOPED_TRACE(std::string(signal) + " at the first " + call);
      auto [doorFd, callerFd] = SmallTcpConnection();
      DoorProcess door(strace,
                       {"-o", "/dev/null", "-e",
                        std::string("inject=") + call + ":signal=" + signal + ":when=1",
                        DVQUEST_BINARY, "DVQUEST.CFG", "FD"},
                       dir.path().string(), doorFd);
      ::close(doorFd);
      CallerEnd caller(callerFd, true);
      EXPECT_EQ(door.Wait(5000ms), 0);
      ExpectDoorSysWrittenBack();
      doorSysBefore = InodeOf("DOOR.SYS");
    }
}

}  // namespace

#endif
