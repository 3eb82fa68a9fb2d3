// The built program as a real door: on a pty line left cooked, as BBS packages
// start doors, and on an accepted TCP socket speaking telnet.
#ifdef DVQUEST_HAVE_VTERM

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/door_process.h"
#include "tests/test_support.h"
#include "tests/tmux_session.h"

namespace {

using namespace std::chrono_literals;

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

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
  std::string DoorSys() { return ReadFile(dir.path() / "DOOR.SYS"); }
  TempDir dir;
};

// From the title to a win and a score entry, then out with "." and "y".
void PlayWholeCall(CallerEnd& caller) {
  ASSERT_TRUE(caller.WaitFor("Get Instructions? [y/N] >")) << caller.transcript();
  EXPECT_TRUE(caller.ScreenHas("===> The Game of Divquest <==="));
  caller.Type("n");
  ASSERT_TRUE(caller.WaitFor("What Number or Letter to change?"));
  std::string failure = PlayToWin(caller);
  ASSERT_EQ(failure, "");
  ASSERT_TRUE(caller.ScreenHas("* Solution is Correct * You WON 500 Points *"));
  caller.Type("\r");
  ASSERT_TRUE(caller.WaitFor("Want another game? [Return=Y] >"));
  caller.Type("\r");
  ASSERT_TRUE(caller.WaitFor("What Number or Letter to change?"));
  caller.Drain(300ms);
  caller.Type("-");
  ASSERT_TRUE(caller.WaitFor("500"));
  EXPECT_TRUE(caller.ScreenHas("John Smith"));
  caller.Type("\r");
  ASSERT_TRUE(caller.WaitFor("What Number or Letter to change?"));
  caller.Drain(300ms);
  caller.Type(".");
  ASSERT_TRUE(caller.WaitFor("Quit anyway?"));
  caller.Type("y\r");
  ASSERT_TRUE(caller.WaitFor("Thank you for using"));
}

TEST_F(DoorEndToEnd, CookedPtyLineAsABbsStartsIt) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ::tcgetattr(slave, &before);
  ASSERT_TRUE(before.c_lflag & ECHO);  // cooked, as the BBS leaves it
  {
    DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, dir.path().string(), slave, true);
    CallerEnd caller(::dup(master), false);
    PlayWholeCall(caller);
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
  EXPECT_NE(ReadFile(dir.path() / "Dvquest.BUL").find(" 500 ,John Smith"), std::string::npos);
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
  EXPECT_LT(std::chrono::steady_clock::now() - hungUp, 1500ms);
  std::string back = DoorSys();
  EXPECT_EQ(Line(back, 10), "JOHN SMITH");
  EXPECT_EQ(std::count(back.begin(), back.end(), '\n'), std::count(old.begin(), old.end(), '\n'));
}

TEST_F(DoorEndToEnd, TelnetSocketPlayedToAWin) {
  TcpPair pair = ConnectPair();
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, dir.path().string(), pair.door);
  ::close(pair.door);
  CallerEnd caller(pair.caller, true);
  PlayWholeCall(caller);
  EXPECT_EQ(door.Wait(), 0);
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
