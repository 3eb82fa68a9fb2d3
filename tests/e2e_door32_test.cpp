// The built program under DOOR32.SYS: the caller's connection inherited on the
// descriptor the file names (a telnet socket, a tty), a local call, handles that
// cannot be the line, one configuration for two nodes, and the sysop's check.
#ifdef DVQUEST_HAVE_VTERM

#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "serial/line_test_support.h"
#include "tests/door_process.h"
#include "tests/test_support.h"
#include "tests/tmux_session.h"

namespace {

using namespace std::chrono_literals;

// A DOOR32.SYS as Linux BBSes write it: LF line ends, lower-case name.
void WriteDoor32(const std::filesystem::path& file, int commType, int handle,
                 const std::string& name = "John Smith", int node = 1) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << commType << "\n"
                                        << handle << "\n38400\nMystic BBS 1.12\n7\n"
                                        << name << "\nJohnny\n20\n60\n1\n"
                                        << node << "\n";
}

class Door32EndToEnd : public ::testing::Test {
 protected:
  Door32EndToEnd() {
    IgnoreSigpipe();
    WriteDoorFiles(dir.path().string());  // DVQUEST.CFG; its line 1 is not used
  }
  std::filesystem::path At(const std::string& name) const { return dir.path() / name; }
  TempDir dir;
};

// A BBS handing over a socket from another host; on loopback the test forces
// telnet as a sysop would for one.
TEST_F(Door32EndToEnd, TelnetSocketInheritedAtFivePlayedToAWin) {
  WriteDoor32(At("door32.sys"), 2, 5);
  ScopedEnv telnet("DVQUEST_TELNET", "1");
  FdPair pair = MakeTcpPair();
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "--dropfile=door32.sys"}, dir.path().string(),
                   pair.a.get(), {.handleAt = 5});
  pair.a.Reset();
  CallerEnd caller(pair.b.Release(), true);
  // The caller's client says things of its own (a no-op, an option) and sends a
  // 255, doubled, which the question passes over like any key it does not take.
  ASSERT_EQ(PlayWholeCall(caller, "\xff\xf1\xff\xfb\x03\xff\xffn"), "");
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(dir.Read("door32.sys").find("\r"), std::string::npos);  // never written back
}

// Synchronet relays its callers over loopback and speaks telnet to them itself:
// the door sends no negotiation, and a 255 the caller types is a key.
TEST_F(Door32EndToEnd, LoopbackSocketIsTheBbssRelayAndGetsNoTelnet) {
  WriteDoor32(At("door32.sys"), 2, 5);
  FdPair pair = MakeTcpPair();
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "--dropfile=door32.sys"}, dir.path().string(),
                   pair.a.get(), {.handleAt = 5});
  pair.a.Reset();
  CallerEnd caller(pair.b.Release(), false);
  ASSERT_TRUE(caller.WaitFor("Get Instructions? [y/N] >"));
  EXPECT_EQ(caller.transcript().find('\xff'), std::string::npos);
  caller.Type("\xffn");  // in telnet the 255 would take the "n" with it
  ASSERT_TRUE(caller.WaitFor("What Number or Letter to change?")) << ScreenDump(caller.screen());
  caller.HangUp();
  EXPECT_EQ(door.Wait(), 0);
}

TEST_F(Door32EndToEnd, TtyInheritedAtFiveIsTheSerialLineAndIsGivenBack) {
  WriteDoor32(At("door32.sys"), 1, 5);
  FdPair pty = MakePty();  // a: the tty the door inherits, b: the caller's side
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.a.get(), &before), 0);
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "--dropfile", "door32.sys"}, dir.path().string(),
                   pty.a.get(), {.handleAt = 5});
  CallerEnd caller(pty.b.Release(), false);
  ASSERT_EQ(PlayWholeCall(caller), "");
  EXPECT_EQ(door.Wait(), 0);
  ExpectSettingsGivenBack(pty.a.get(), before);
}

TEST_F(Door32EndToEnd, OneConfigurationForTwoNodesAndCommTypeZeroIsLocal) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux missing";
  WriteDoor32(At("node1/door32.sys"), 0, 0, "John Smith", 1);
  WriteDoor32(At("node2/DOOR32.SYS"), 0, 0, "Mary Jones", 2);
  // A local call shows its screen and takes its keys at a pty the sysop says is his.
  const std::string door =
      "export DVQUEST_SYSOP_TERMINAL=1; exec " + std::string(DVQUEST_BINARY) + " DVQUEST.CFG ";
  TmuxSession node1(door + "--dropfile=node1/door32.sys", dir.path().string());
  TmuxSession node2(door + "--dropfile node2/door32.sys", dir.path().string());
  struct {
    TmuxSession& t;
    const char* status;
  } nodes[] = {{node1, "(LOCAL) John Smith"}, {node2, "(LOCAL) Mary Jones"}};
  for (auto& n : nodes) {
    ASSERT_TRUE(n.t.WaitFor("Get Instructions? [y/N] >"));
    EXPECT_TRUE(n.t.WaitFor(n.status, 0ms)) << n.status;
  }
  for (auto& n : nodes) {
    n.t.Type("n");
    ASSERT_TRUE(n.t.WaitFor("What Number or Letter to change?"));
    n.t.Type(".");
    ASSERT_TRUE(n.t.WaitFor("Quit anyway?"));
    n.t.Type("y");
    n.t.Keys("Enter");
    ASSERT_TRUE(n.t.WaitEnded());
    EXPECT_EQ(n.t.ExitStatus(), 0);
  }
}

TEST_F(Door32EndToEnd, AHandleThatCannotBeTheLineIsAClearFailure) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux missing";
  WriteDoor32(At("door32.sys"), 2, 5);
  dir.Write("plain.txt", "a regular file\n");
  // At a pty the sysop says is his, the failure is on his screen; at one that
  // may be the caller's, only in the system log and on standard error.
  const std::string trusted = "export DVQUEST_SYSOP_TERMINAL=1; ";
  struct {
    std::string setting;
    const char* redirect;
    const char* shown;
  } cases[] = {
      {trusted, "5<&-", "DOOR32.SYS line 2: handle 5 is not open."},
      {trusted, "5<plain.txt", "DOOR32.SYS line 2: handle 5 is a regular file, not a socket."},
      {"", "5<&-", "DOOR32.SYS line 2: handle 5 is not open."},
  };
  for (const auto& c : cases) {
    TmuxSession t(c.setting + "exec " + std::string(DVQUEST_BINARY) +
                      " DVQUEST.CFG --dropfile=door32.sys " + c.redirect + " 2>err.txt",
                  dir.path().string());
    const bool atTheSysops = !c.setting.empty();
    if (atTheSysops) {
      ASSERT_TRUE(t.WaitFor(c.shown)) << c.redirect;
      EXPECT_TRUE(t.WaitFor("The BBS must leave the caller's socket open", 0ms));
    }
    ASSERT_TRUE(t.WaitEnded(6000ms)) << c.redirect;
    EXPECT_EQ(t.ExitStatus(), 0);
    if (atTheSysops) continue;
    for (const std::string& row : t.Screen()) {
      EXPECT_EQ(row.find("DOOR32.SYS"), std::string::npos) << row;
      EXPECT_EQ(row.find('#'), std::string::npos) << row;  // the ERROR! banner
    }
    EXPECT_NE(dir.Read("err.txt").find(std::string("dvquest: ") + c.shown +
                                       " The BBS must leave the caller's socket open"),
              std::string::npos)
        << dir.Read("err.txt");
  }
  EXPECT_EQ(dir.Read("plain.txt"), "a regular file\n");
}

// A BBS may hand the caller's socket over as descriptor 2: the notice of a
// failure (a score file that cannot be read here, with its path in it) goes
// to the system log, never onto the caller's line.
TEST_F(Door32EndToEnd, StandardErrorThatIsTheCallersLineIsNeverWritten) {
  for (bool tcp : {true, false}) {
    SCOPED_TRACE(tcp ? "a TCP socket" : "a Unix socket");
    WriteDoor32(At("door32.sys"), 2, 2);
    std::filesystem::create_directories(At("Dvquest.BUL"));  // no score file can be read
    FdPair pair = tcp ? MakeTcpPair() : MakeSocketPair();
    DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "--dropfile=door32.sys"},
                     dir.path().string(), pair.a.get(), {.handleAt = 2});
    pair.a.Reset();
    CallerEnd caller(pair.b.Release(), tcp);
    ASSERT_TRUE(caller.WaitFor("Get Instructions?")) << ScreenDump(caller.screen());
    caller.Type("n");
    ASSERT_TRUE(caller.WaitFor("What Number or Letter")) << ScreenDump(caller.screen());
    caller.Type("-");  // the top ten, from the score file
    caller.Drain(1500ms);
    EXPECT_EQ(door.Wait(), 0) << ScreenDump(caller.screen()) << dir.Read("stderr.txt");
    EXPECT_NE(dir.Read("LINTEL.ERR").find("ERROR #"), std::string::npos);
    for (const char* told : {"dvquest:", "error ", "LINTEL.ERR"})
      EXPECT_EQ(caller.transcript().find(told), std::string::npos) << told << " reached the caller";
    std::filesystem::remove(At("LINTEL.ERR"));
  }
}

TEST_F(Door32EndToEnd, CheckSaysWhatAStartWouldDo) {
  dir.Write("wwiv/door.sys", "COM1\r\n38400\r\n8\r\n1\r\n");
  WriteDoor32(At("door32.sys"), 2, 5);
  const std::string before = dir.Read("DOOR.SYS");
  struct {
    const char* arguments;
    int exitCode;
    const char* said;
  } cases[] = {
      {"DVQUEST.CFG FD", 0, "Call: remote, because line 1 (the COM port) is \"COM1:\"."},
      {"DVQUEST.CFG --dropfile=wwiv/door.sys", 1,
       "Fix: Add FD to the command line when the BBS hands the caller over on standard "
       "input/output (WWIV writes the port without its colon); or give the door CHAIN.TXT."},
      {"DVQUEST.CFG --dropfile=door32.sys 5<&-", 2,
       "CANNOT TELL: In this check, handle 5 is not open: only the BBS holds the caller's line"},
  };
  for (const auto& c : cases) {
    int code = -1;
    std::string text = RunCheckCommand(dir.path().string(), c.arguments, code);
    EXPECT_EQ(code, c.exitCode) << text;
    EXPECT_NE(text.find(c.said), std::string::npos) << text;
  }
  EXPECT_EQ(dir.Read("DOOR.SYS"), before);
  EXPECT_FALSE(std::filesystem::exists(At("LINTEL.ERR")));
}

}  // namespace

#endif
