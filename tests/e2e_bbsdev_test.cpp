// The built program under BBSDEV.DRP, named through BBSDEV_DRP as a BBS names
// it: whole calls over standard input/output, an inherited socket and a serial
// tty, a local call; the deadline, a screen too small, a UTF-8 caller; and the
// sysop's check of files the door refuses.
#ifdef DVQUEST_HAVE_VTERM

#include <termios.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <utility>

#include "serial/line_test_support.h"
#include "tests/door_process.h"
#include "tests/test_support.h"
#include "tests/tmux_session.h"

namespace {

using namespace std::chrono_literals;

// Plays calls, or runs the sysop's check, against a BBSDEV.DRP that each test writes into its own
// temporary directory. WriteBbsdev has to come before the program starts: it creates the file,
// keeps a copy of its bytes and gives the environment setting that leads the door to it. In most
// call tests one end of a pair then goes to DoorProcess and the other to CallerEnd, which types
// and reads the screen until the door exits. The kept copies are compared with the files only
// after that exit.
class BbsdevEndToEnd : public ::testing::Test {
 protected:
  BbsdevEndToEnd() {
    // Writing to a socket whose other end has closed raises SIGPIPE, which by default would end
    // the whole test process.
    IgnoreSigpipe();
    WriteDoorFiles(dir.path().string());  // DVQUEST.CFG names DOOR.SYS, which must go unused
    // Read before any door runs, so the later comparison is with the untouched bytes.
    doorSys = dir.Read("DOOR.SYS");
  }

  // node1/BBSDEV.DRP with the channel and the lines given (numbered from 1), LF
  // ends as a Linux BBS writes them; gives the BBSDEV_DRP setting.
  std::pair<std::string, std::string> WriteBbsdev(
      const std::string& type, const std::string& parameter,
      std::initializer_list<std::pair<size_t, std::string>> changes = {}) {
    // Nineteen lines, line n at index n - 1. The tests change 6 (columns), 11 (deadline), 12
    // (character set), 13 (language tag), 17 (access level) and 19 (local display).
    std::vector<std::string> lines = {
        "1.0", "",       "",      "John Smith", "42",    "80",  "24", "Y", "N", "",
        "",    "IBM437", "en-US", "ENiGMA 0.1", "Board", "Sam", "50", "1", "N"};
    lines[1] = type;
    lines[2] = parameter;
    for (const auto& [n, text] : changes) lines[n - 1] = text;
    std::filesystem::create_directories(dir.path() / "node1");
    std::ofstream file(dir.path() / "node1/BBSDEV.DRP", std::ios::binary);
    for (const std::string& line : lines) file << line << "\n";
    // Closing flushes the stream; read back earlier, `drp` could miss text still in the buffer.
    file.close();
    drp = dir.Read("node1/BBSDEV.DRP");
    return {"BBSDEV_DRP", (dir.path() / "node1/BBSDEV.DRP").string()};
  }

  // Neither the drop file the configuration names nor BBSDEV.DRP is changed.
  void ExpectNothingWrittenBack() const {
    // Call this after the program has exited, or a change made at the end of the call could go
    // unseen.
    EXPECT_EQ(dir.Read("DOOR.SYS"), doorSys);
    EXPECT_EQ(dir.Read("node1/BBSDEV.DRP"), drp);
  }

  TempDir dir;
  std::string doorSys, drp;
};

// A deadline `minutes` from now, as a BBS writes it.
std::string DeadlineIn(int minutes) {
  std::time_t at = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() +
                                                        std::chrono::minutes(minutes));
  // The text ends in a literal Z, so the fields must be in UTC; local time would shift the
  // deadline by the zone's offset.
  std::tm utc{};
  ::gmtime_r(&at, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

TEST_F(BbsdevEndToEnd, StdioWholeCallFoundThroughTheVariable) {
  auto setting = WriteBbsdev("stdio", "", {{11, DeadlineIn(45)}});
  FdPair pair = MakeSocketPair();
  // DOOR.SYS is named on the command line as well as in the configuration, so the variable has to
  // win over both.
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "--dropfile=DOOR.SYS"}, dir.path().string(),
                   pair.a.get(), {.environment = {setting}});
  // The test's own copy of the door's end is closed; while it stayed open, the caller would see no
  // end of file when the door exits.
  pair.a.Reset();
  CallerEnd caller(pair.b.Release(), false);
  ASSERT_EQ(PlayWholeCall(caller), "");
  EXPECT_EQ(door.Wait(), 0);
  ExpectNothingWrittenBack();
  // The comma parts score from name in the score file, so this finds an entry and not just the
  // name.
  EXPECT_NE(dir.Read("Dvquest.BUL").find(",John Smith"), std::string::npos);
}

TEST_F(BbsdevEndToEnd, SocketInheritedAtFiveWholeCall) {
  auto setting = WriteBbsdev("socket", "5");
  FdPair pair = MakeTcpPair();
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG"}, dir.path().string(), pair.a.get(),
                   {.handleAt = 5, .environment = {setting}});
  pair.a.Reset();
  CallerEnd caller(pair.b.Release(), true);
  ASSERT_EQ(PlayWholeCall(caller), "");
  EXPECT_EQ(door.Wait(), 0);
  ExpectNothingWrittenBack();
}

TEST_F(BbsdevEndToEnd, SerialTtyInheritedAtFiveIsGivenBack) {
  auto setting = WriteBbsdev("serial", "5");
  FdPair pty = MakePty();  // a: the tty the door inherits, b: the caller's side
  termios before{};
  // Must be read before the door starts, since the door may change the settings of the tty it
  // inherits.
  ASSERT_EQ(::tcgetattr(pty.a.get(), &before), 0);
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG"}, dir.path().string(), pty.a.get(),
                   {.handleAt = 5, .environment = {setting}});
  // pty.a stays open here, unlike the socket ends in the other tests, because its settings are
  // read again after the exit.
  CallerEnd caller(pty.b.Release(), false);
  ASSERT_EQ(PlayWholeCall(caller), "");
  EXPECT_EQ(door.Wait(), 0);
  ExpectSettingsGivenBack(pty.a.get(), before);
  ExpectNothingWrittenBack();
}

TEST_F(BbsdevEndToEnd, LocalIsACallAtTheConsole) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux missing";
  auto [name, value] = WriteBbsdev("local", "", {{19, "Y"}, {17, "sysop"}});
  // At a pty the sysop says is his, as a local call is played.
  TmuxSession t("export DVQUEST_SYSOP_TERMINAL=1 " + name + "='" + value + "'; exec " +
                    DVQUEST_BINARY + " DVQUEST.CFG",
                dir.path().string());
  ASSERT_TRUE(t.WaitFor("Get Instructions? [y/N] >"));
  // With no time allowed, these texts must already be on the screen when the prompt is.
  EXPECT_TRUE(t.WaitFor("(LOCAL) John Smith", 0ms));
  EXPECT_TRUE(t.WaitFor("Sec=sysop", 0ms));
  EXPECT_TRUE(t.WaitFor("BBSDEV_DRP names the drop file", 0ms));
  t.Type("n");
  ASSERT_TRUE(t.WaitFor("What Number or Letter to change?"));
  t.Type(".");
  ASSERT_TRUE(t.WaitFor("Quit anyway?"));
  t.Type("y");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitEnded());
  EXPECT_EQ(t.ExitStatus(), 0);
  ExpectNothingWrittenBack();
}

TEST_F(BbsdevEndToEnd, APastDeadlineIsACallWithNoTimeLeft) {
  // A fixed date long past gives the same result whatever the clock says.
  auto setting = WriteBbsdev("stdio", "", {{11, "2001-01-01T00:00:00Z"}});
  FdPair pair = MakeSocketPair();
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG"}, dir.path().string(), pair.a.get(),
                   {.environment = {setting}});
  pair.a.Reset();
  CallerEnd caller(pair.b.Release(), false);
  ASSERT_TRUE(caller.WaitFor("Sorry, but your time has expired!")) << caller.transcript();
  EXPECT_TRUE(caller.WaitFor("Thank you for using"));
  EXPECT_EQ(door.Wait(), 0);
}

TEST_F(BbsdevEndToEnd, NoDeadlineIsNoLimit) {
  int code = -1;
  auto [name, value] = WriteBbsdev("stdio", "", {{11, ""}});
  // The setting goes before the program as a shell assignment, and the blank at its end keeps it
  // apart from the program's name.
  std::string text = RunCheckCommand(dir.path().string(), "DVQUEST.CFG", code, name + "=" + value + " ");
  EXPECT_EQ(code, 0) << text;
  EXPECT_NE(text.find("Minutes left: 9999 (line 11 sets no deadline"), std::string::npos) << text;
}

TEST_F(BbsdevEndToEnd, AScreenOfSeventyNineColumnsIsToldAndTheCallEnds) {
  // One column below the least allowed, while the rows stay at exactly 24, so the width alone
  // causes the refusal.
  auto setting = WriteBbsdev("stdio", "", {{6, "79"}});
  FdPair pair = MakeSocketPair();
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG"}, dir.path().string(), pair.a.get(),
                   {.environment = {setting}});
  pair.a.Reset();
  CallerEnd caller(pair.b.Release(), false);
  ASSERT_TRUE(
      caller.WaitFor("needs a screen of at least 80 columns and 24 rows; yours is 79 x 24."))
      << caller.transcript();
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_FALSE(caller.ScreenHas("Get Instructions?"));
  ExpectNothingWrittenBack();
}

TEST_F(BbsdevEndToEnd, AUtf8CallerSeesThePcLettersOfTheTopTenAsUnicode) {
  // In code page 437 the bytes 81 and 84 (hex) are u and a with two dots.
  std::string scores = "Dvquest.BLT\r\n 9000 ,J\x81rgen Kr\x84mer\r\n";
  // Nine filler entries follow the 9000, making ten.
  for (int i = 2; i <= 10; ++i) scores += " 0 ,NO NAME\r\n";
  dir.Write("Dvquest.BUL", scores);
  auto setting = WriteBbsdev("stdio", "", {{12, "UTF-8"}});
  FdPair pair = MakeSocketPair();
  DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG"}, dir.path().string(), pair.a.get(),
                   {.environment = {setting}});
  pair.a.Reset();
  CallerEnd caller(pair.b.Release(), false);
  ASSERT_TRUE(caller.WaitFor("Get Instructions? [y/N] >"));
  // An accented letter typed on a UTF-8 terminal is one key, which the answer
  // refuses (it takes 32..127 only) as a whole: the "n" after it answers.
  caller.Type("\xC3\xBCn");
  ASSERT_TRUE(caller.WaitFor("What Number or Letter to change?")) << ScreenDump(caller.screen());
  caller.Drain(300ms);
  caller.Type("-");
  ASSERT_TRUE(caller.WaitFor("9000")) << ScreenDump(caller.screen());
  const std::string& sent = caller.transcript();
  // The single byte 81 must have become the two bytes C3 BC. The transcript is searched, not the
  // screen, to see the encoding itself.
  EXPECT_NE(sent.find("J\u00FCrgen Kr\u00E4mer"), std::string::npos);
  EXPECT_EQ(sent.find("J\x81rgen"), std::string::npos);  // no PC byte reaches the caller
  caller.Type("\r");
  ASSERT_TRUE(caller.WaitFor("What Number or Letter to change?"));
  caller.Drain(300ms);
  caller.Type(".");
  ASSERT_TRUE(caller.WaitFor("Quit anyway?"));
  caller.Type("y\r");
  EXPECT_TRUE(caller.WaitFor("Thank you for using"));
  EXPECT_EQ(door.Wait(), 0);
}

TEST_F(BbsdevEndToEnd, CheckShowsEveryLineAndNamesTheOneRefused) {
  // With `line` 0 the file keeps its default lines; otherwise that line is replaced by `value`.
  // The exit code is 0 for a file accepted, 1 for one refused and 2 when the check cannot tell.
  const struct {
    const char* type;
    const char* parameter;
    size_t line;
    const char* value;
    int exitCode;
    const char* said;
  } cases[] = {
      {"socket", "5", 0, "", 2, "CANNOT TELL: In this check, handle 5 is not open"},
      {"fossil", "0", 0, "", 1,
       "WARNING: BBSDEV.DRP line 2: is \"fossil\", a DOS FOSSIL driver, which this door on Linux "
       "cannot use: the door would not start."},
      {"uart", "03F8,4", 0, "", 1, "line 2: is \"uart\", direct access to a DOS UART"},
      {"winserial", "7", 0, "", 1, "line 2: is \"winserial\", a Windows COM handle"},
      {"stdio", "", 8, "y", 1, "  line 8: y  <- refused"},
      {"stdio", "", 13, "en_US", 1, "WARNING: BBSDEV.DRP line 13: must be a language tag"},
      {"stdio", "", 17, "cosysop", 0, "Access level cosysop, node 1, no local display"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto [name, value] = c.line == 0 ? WriteBbsdev(c.type, c.parameter)
                                     : WriteBbsdev(c.type, c.parameter, {{c.line, c.value}});
    int code = -1;
    // 5<&- closes descriptor 5 for the check, so the socket case finds it closed even if the test
    // itself was started with one open there.
    std::string text =
        RunCheckCommand(dir.path().string(), "DVQUEST.CFG 5<&-", code, name + "=" + value + " ");
    EXPECT_EQ(code, c.exitCode) << text;
    EXPECT_NE(text.find(c.said), std::string::npos) << text;
    EXPECT_NE(text.find("(from the BBSDEV_DRP variable, which wins over line 1 and --dropfile)"),
              std::string::npos);
    // The caller's name must be listed even when another line is refused.
    EXPECT_NE(text.find("  line 4: John Smith"), std::string::npos) << text;
    if (c.exitCode == 0) {
      EXPECT_NE(text.find("Writes back: nothing. BBSDEV.DRP is only read"), std::string::npos);
    }
  }
  // `drp` is replaced at each WriteBbsdev, so this compares the last case's file, and DOOR.SYS as
  // it was before the first.
  ExpectNothingWrittenBack();
}

}  // namespace

#endif
