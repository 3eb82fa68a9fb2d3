// The built program at a real terminal (tmux): a local game with the sysop's
// status line, and a sysop attached to a door that runs without a terminal.
#ifdef DVQUEST_HAVE_VTERM

#include <sys/socket.h>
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

std::string Row(TmuxSession& t, int row) {
  std::vector<std::string> rows = t.Screen();
  return row <= static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row - 1)] : "";
}

class TerminalEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux missing";
  }
  TempDir dir;
};

TEST_F(TerminalEndToEnd, LocalGameWithStatusLineAndTerminalGivenBack) {
  // A drop file whose port is no COM port is a local call; the game's line YES
  // shows the answer key on the sysop's screen, so the sysop can play to a win.
  WriteDoorFiles(dir.path().string(), "YES");
  std::string doorSys = dir.Read("DOOR.SYS");
  doorSys.replace(0, 5, "COM0:");
  std::ofstream(dir.path() / "DOOR.SYS", std::ios::binary) << doorSys;
  TmuxSession t("stty -g > before.txt; LANG=C.UTF-8 " + std::string(DVQUEST_BINARY) +
                    " DVQUEST.CFG; stty -g > after.txt",
                dir.path().string());
  ASSERT_TRUE(t.WaitFor("Get Instructions? [y/N] >"));
  EXPECT_NE(Row(t, 24).find("JOHN SMITH"), std::string::npos) << Row(t, 24);
  EXPECT_NE(Row(t, 24).find("Divquest Ver 1.9"), std::string::npos);
  EXPECT_NE(Row(t, 25).find("HOME=Help"), std::string::npos) << Row(t, 25);
  t.Type("n");
  ASSERT_TRUE(t.WaitFor("What Number or Letter to change?"));
  std::string key = Row(t, 1).substr(0, 10);
  ASSERT_EQ(key.size(), 10u) << Row(t, 1);
  for (int digit = 0; digit < 10; ++digit) {
    char letter = key[static_cast<size_t>(digit)];
    if (letter == '*') continue;
    t.Type(std::to_string(digit));
    ASSERT_TRUE(t.WaitFor("Change to what letter?"));
    t.Type(std::string(1, letter));
    std::this_thread::sleep_for(150ms);
    if (t.WaitFor("You WON", 0ms)) break;
    ASSERT_TRUE(t.WaitFor("What Number or Letter to change?"));
  }
  ASSERT_TRUE(t.WaitFor("* Solution is Correct * You WON 500 Points *"));
  // Home shows the sysop's key legend with its arrows, Home again the details.
  t.Keys("Home");
  ASSERT_TRUE(t.WaitFor("F10=Chat"));
  EXPECT_NE(Row(t, 24).find("\u2191 = Add Time"), std::string::npos) << Row(t, 24);
  t.Keys("Home");
  ASSERT_TRUE(t.WaitFor("HOME=Help"));
  t.Type("x");
  ASSERT_TRUE(t.WaitFor("Want another game? [Return=Y] >"));
  t.Type("n");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Thank you for using"));
  for (int i = 0; i < 100 && !std::filesystem::exists(dir.path() / "after.txt"); ++i)
    std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(dir.Read("after.txt"), dir.Read("before.txt"));
}

TEST_F(TerminalEndToEnd, SysopAttachesGivesTimeAndDetaches) {
  WriteDoorFiles(dir.path().string());
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  // No terminal at all, as under inetd or systemd: the screen waits for a sysop.
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, dir.path().string(), pair[0]);
  ::close(pair[0]);
  CallerEnd caller(pair[1], false);
  ASSERT_TRUE(caller.WaitFor("Get Instructions? [y/N] >"));
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "dvquest-node1.sock"));

  TmuxSession sysop("LANG=C.UTF-8 " + std::string(DVQUEST_BINARY) + " --attach dvquest-node1.sock",
                    dir.path().string());
  ASSERT_TRUE(sysop.WaitFor("HOME=Help"));
  EXPECT_NE(Row(sysop, 24).find("JOHN SMITH"), std::string::npos) << Row(sysop, 24);
  EXPECT_NE(Row(sysop, 10).find("Get Instructions?"), std::string::npos);
  std::string before = Row(sysop, 25);
  sysop.Keys("Up");
  // The status line shows five more minutes at once.
  bool moreTime = false;
  for (int i = 0; i < 40 && !moreTime; ++i) {
    std::this_thread::sleep_for(50ms);
    moreTime = Row(sysop, 25) != before;
  }
  EXPECT_TRUE(moreTime) << before << "\n" << Row(sysop, 25);
  // Minutes left, columns 70..73: five more (one less when a minute just passed).
  int left = std::atoi(Row(sysop, 25).substr(69, 4).c_str());
  int was = std::atoi(before.substr(69, 4).c_str());
  EXPECT_TRUE(left == was + 5 || left == was + 4) << before << "\n" << Row(sysop, 25);
  sysop.Keys("C-]");
  ASSERT_TRUE(sysop.WaitEnded());
  // Detaching did not disturb the call: the caller goes on and leaves.
  caller.Type("n");
  ASSERT_TRUE(caller.WaitFor("What Number or Letter to change?"));
  caller.Drain(200ms);
  caller.Type(".");
  ASSERT_TRUE(caller.WaitFor("Quit anyway?"));
  caller.Type("y\r");
  ASSERT_TRUE(caller.WaitFor("Thank you for using"));
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "dvquest-node1.sock"));
  EXPECT_EQ(caller.transcript().find("HOME=Help"), std::string::npos);
  // The minutes given went back to the BBS: line 19 of DOOR.SYS.
  std::istringstream lines(dir.Read("DOOR.SYS"));
  std::string line;
  for (int i = 0; i < 19; ++i) std::getline(lines, line);
  EXPECT_TRUE(line == "65\r" || line == "64\r") << line;
  // The call log has what the sysop did in between.
  std::vector<std::string> log = CallLogEntries(dir.path().string());
  ASSERT_EQ(log.size(), 5u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[1], "node 1 sysop attached");
  EXPECT_EQ(log[2], "node 1 sysop gave 5 minutes");
  EXPECT_EQ(log[3], "node 1 sysop detached");
  EXPECT_EQ(log[4].rfind("node 1 call ended: quit, ", 0), 0u) << log[4];
}

}  // namespace

#endif
