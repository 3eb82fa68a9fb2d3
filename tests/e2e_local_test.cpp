// The built program at a real terminal (tmux): a local game with the sysop's
// status line, a sysop attached to a door that runs without a terminal, and the
// sysop's keys and shell only at a terminal the door knows to be the sysop's.
#ifdef DVQUEST_HAVE_VTERM

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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

// The command that attaches the sysop's screen to node 1's door.
const std::string kAttach =
    "LANG=C.UTF-8 " + std::string(DVQUEST_BINARY) + " --attach dvquest-node1.sock";

// A door of node 1 with no terminal at all, as under inetd or systemd (the
// screen waits for a sysop), its caller on a socket, at the title's question.
struct HeadlessCall {
  explicit HeadlessCall(const std::string& directory)
      : fds(SocketPair()),
        door(DVQUEST_BINARY, {"DVQUEST.CFG", "FD"}, directory, fds.first),
        caller((::close(fds.first), fds.second), false) {}
  static std::pair<int, int> SocketPair() {
    int pair[2] = {-1, -1};
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    return {pair[0], pair[1]};
  }
  std::pair<int, int> fds;
  DoorProcess door;
  CallerEnd caller;
};

class TerminalEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux missing";
  }
  // A local call: DOOR.SYS with COM0: on line 1 (level 100, 60 minutes), and a
  // shell that leaves its mark in shell-ran; the command that starts the door
  // with `words`, `setting` in its environment and standard error in err.txt.
  std::string LocalCall(const std::string& setting, const std::string& words) {
    WriteDoorFiles(dir.path().string());
    std::string doorSys = dir.Read("DOOR.SYS");
    doorSys.replace(0, 5, "COM0:");
    dir.Write("DOOR.SYS", doorSys);
    dir.Write("shell.sh", "#!/bin/sh\necho ran >> shell-ran\n");
    std::filesystem::permissions(dir.path() / "shell.sh", std::filesystem::perms::owner_all);
    return "SHELL=\"$PWD/shell.sh\" LANG=C.UTF-8 " + setting + " exec " +
           std::string(DVQUEST_BINARY) + " " + words + " 2>err.txt";
  }
  bool ShellRan() const { return std::filesystem::exists(dir.path() / "shell-ran"); }
  TempDir dir;
};

// The level after "Sec(0)=" and the minutes left (columns 70..73) on row 25 of
// a sysop's view; -1 where the row shows no details.
struct Status {
  int level = -1;
  int minutes = -1;
};

Status StatusOf(TmuxSession& view) {
  std::string row = Row(view, 25);
  size_t at = row.find("Sec(0)=");
  if (at == std::string::npos || row.size() < 73) return {};
  return {std::atoi(row.c_str() + at + 7), std::atoi(row.substr(69, 4).c_str())};
}

// Up and Right at `keys`: true once `view` shows one level and five minutes more
// than `was` (four when a minute just passed).
bool GiveTimeAndLevel(TmuxSession& keys, TmuxSession& view, Status was) {
  keys.Keys("Up");
  keys.Keys("Right");
  for (int i = 0; i < 40; ++i) {
    Status now = StatusOf(view);
    if (now.level == was.level + 1 &&
        (now.minutes == was.minutes + 5 || now.minutes == was.minutes + 4))
      return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// From the first question straight out of the game, at the local keyboard `t`.
bool LeaveAtOnce(TmuxSession& t) {
  t.Type("n");
  if (!t.WaitFor("What Number or Letter to change?")) return false;
  t.Type(".");
  if (!t.WaitFor("Quit anyway?")) return false;
  t.Type("y");
  t.Keys("Enter");
  return true;
}

// The processes whose parent is `pid`.
std::vector<int> ChildrenOf(int pid) {
  std::vector<int> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    size_t close = text.rfind(')');  // the name may hold blanks and parentheses
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    int parent = 0;
    if (rest >> state >> parent && parent == pid)
      children.push_back(std::atoi(entry.path().filename().c_str()));
  }
  return children;
}

// Line `n` of the door's directory's DOOR.SYS, without its line end.
std::string DoorSysLine(const TempDir& dir, int n) {
  std::istringstream lines(dir.Read("DOOR.SYS"));
  std::string line;
  for (int i = 0; i < n; ++i) std::getline(lines, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

constexpr char kShellNote[] = "F5: the shell needs the door's own terminal";

TEST_F(TerminalEndToEnd, LocalGameWithStatusLineAndTerminalGivenBack) {
  // A drop file whose port is no COM port is a local call; the game's line YES
  // shows the answer key on the sysop's screen, so the sysop can play to a win.
  WriteDoorFiles(dir.path().string(), "YES");
  std::string doorSys = dir.Read("DOOR.SYS");
  doorSys.replace(0, 5, "COM0:");
  std::ofstream(dir.path() / "DOOR.SYS", std::ios::binary) << doorSys;
  // The pty is the sysop's by the switch: without it a pty may be the caller's.
  TmuxSession t("stty -g > before.txt; LANG=C.UTF-8 DVQUEST_SYSOP_TERMINAL=1 " +
                    std::string(DVQUEST_BINARY) + " DVQUEST.CFG; stty -g > after.txt",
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
  HeadlessCall call(dir.path().string());
  DoorProcess& door = call.door;
  CallerEnd& caller = call.caller;
  ASSERT_TRUE(caller.WaitFor("Get Instructions? [y/N] >"));
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "dvquest-node1.sock"));

  TmuxSession sysop(kAttach, dir.path().string());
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

// A sysop who attaches while the door stands in a refusal's three-second
// pause sees the refusal and has the keys at once: F8 ends the call inside
// the pause, DOOR.SYS written back.
TEST_F(TerminalEndToEnd, SysopAttachesDuringAPauseAndF8EndsTheCall) {
  WriteDoorFiles(dir.path().string());
  struct stat before {};
  ASSERT_EQ(::stat((dir.path() / "DOOR.SYS").c_str(), &before), 0);
  HeadlessCall call(dir.path().string());
  DoorProcess& door = call.door;
  CallerEnd& caller = call.caller;
  ASSERT_TRUE(caller.WaitFor("Get Instructions? [y/N] >"));
  caller.Type("n");
  ASSERT_TRUE(caller.WaitFor("What Number or Letter to change?"));
  caller.Drain(200ms);
  caller.Type("2");
  ASSERT_TRUE(caller.WaitFor("Change to what letter?"));
  caller.Type("5");  // no letter: refused, and the door pauses
  ASSERT_TRUE(caller.WaitFor("Not a Valid Letter!"));
  auto refused = std::chrono::steady_clock::now();

  TmuxSession sysop(kAttach, dir.path().string());
  ASSERT_TRUE(sysop.WaitFor("Not a Valid Letter!", 2500ms));
  sysop.Keys("F8");
  EXPECT_EQ(door.Wait(3000ms), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - refused, 3s) << "the pause ran out first";
  struct stat after {};
  ASSERT_EQ(::stat((dir.path() / "DOOR.SYS").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_NE(dir.Read("DOOR.SYS").find("\r\nJOHN SMITH\r\n"), std::string::npos);
  EXPECT_TRUE(sysop.WaitEnded());
}

TEST_F(TerminalEndToEnd, SysopKeysAndShellAtTheSysopsOwnTerminal) {
  // LOCAL at a terminal, and a pty the switch says is the sysop's.
  struct {
    const char* setting;
    const char* words;
    int level;
  } cases[] = {
      {"DVQUEST_SYSOP_TERMINAL=1", "DVQUEST.CFG", 100},
      {"", "LOCAL", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    std::filesystem::remove(dir.path() / "shell-ran");
    TmuxSession t(LocalCall(c.setting, c.words), dir.path().string());
    ASSERT_TRUE(t.WaitFor("Get Instructions? [y/N] >"));
    Status was = StatusOf(t);
    EXPECT_EQ(was.level, c.level);
    EXPECT_TRUE(GiveTimeAndLevel(t, t, was)) << Row(t, 25);
    t.Keys("F5");
    ASSERT_TRUE(t.WaitFor("Press <ENTER> to Continue"));
    EXPECT_TRUE(ShellRan());
    t.Keys("Enter");
    ASSERT_TRUE(t.WaitFor("Get Instructions? [y/N] >"));
    ASSERT_TRUE(LeaveAtOnce(t));
    ASSERT_TRUE(t.WaitEnded());
    EXPECT_EQ(t.ExitStatus(), 0);
    if (c.level == 0) continue;  // LOCAL reads no drop file and writes none back
    // What the sysop gave went back to the BBS: level (line 15) and minutes (19).
    EXPECT_EQ(DoorSysLine(dir, 15), "101");
    std::string minutes = DoorSysLine(dir, 19);
    EXPECT_TRUE(minutes == "65" || minutes == "64") << minutes;
  }
}

TEST_F(TerminalEndToEnd, APtyWithoutFdGetsNoSysopKeysTheAttachedSysopDoes) {
  TmuxSession pty(LocalCall("", "DVQUEST.CFG"), dir.path().string());
  const std::filesystem::path socket = dir.path() / "dvquest-node1.sock";
  for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(std::filesystem::exists(socket));
  // Whoever sits at the pty: F5, Up and Right start nothing and change nothing,
  // and the pty is shown nothing.
  pty.Keys("F5");
  pty.Keys("Up");
  pty.Keys("Right");
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(ShellRan());
  EXPECT_TRUE(ChildrenOf(pty.PanePid()).empty());
  EXPECT_FALSE(pty.WaitFor("Get Instructions?", 0ms));
  EXPECT_FALSE(pty.WaitFor("HOME=Help", 0ms));
  const std::string notice = "dvquest: the door's terminal is no console and may be the caller's";
  std::string said = dir.Read("err.txt");
  EXPECT_NE(said.find(notice), std::string::npos) << said;
  EXPECT_NE(said.find("add FD to the command line if the BBS hands the caller over on standard "
                      "input/output"),
            std::string::npos)
      << said;

  // The attached sysop has the keys; F5 tells him where the shell is.
  TmuxSession sysop(kAttach, dir.path().string());
  ASSERT_TRUE(sysop.WaitFor("Get Instructions? [y/N] >"));
  Status was = StatusOf(sysop);
  EXPECT_EQ(was.level, 100);
  EXPECT_TRUE(GiveTimeAndLevel(sysop, sysop, was)) << Row(sysop, 25);
  sysop.Keys("F5");
  EXPECT_TRUE(sysop.WaitFor(kShellNote));
  ASSERT_TRUE(LeaveAtOnce(sysop));
  ASSERT_TRUE(pty.WaitEnded());
  EXPECT_EQ(pty.ExitStatus(), 0);
  EXPECT_FALSE(ShellRan());
  EXPECT_EQ(DoorSysLine(dir, 15), "101");
  std::string minutes = DoorSysLine(dir, 19);
  EXPECT_TRUE(minutes == "65" || minutes == "64") << minutes;
  said = dir.Read("err.txt");
  EXPECT_EQ(said.find(notice), said.rfind(notice)) << said;  // told once
}

}  // namespace

#endif
