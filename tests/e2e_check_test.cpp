// The sysop's check run as the program: a drop file another user keeps to
// himself is a warning and exit 1, never an abort; run by a BBS as its door
// (standard output the caller's socket), the report also reaches standard error.
#ifdef DVQUEST_HAVE_VTERM

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "serial/line_test_support.h"
#include "tests/door_process.h"
#include "tests/test_support.h"

namespace {

using namespace std::chrono_literals;

class CheckEndToEnd : public ::testing::Test {
 protected:
  CheckEndToEnd() {
    IgnoreSigpipe();
    WriteDoorFiles(dir.path().string());
  }
  TempDir dir;
};

TEST_F(CheckEndToEnd, ADropFileThisUserMayNotReadIsAWarning) {
  // As root the check runs as nobody, for whom the file is another user's 0600.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  std::filesystem::permissions(dir.path() / "DVQUEST.CFG", std::filesystem::perms::all);
  const bool root = ::geteuid() == 0;
  ASSERT_EQ(::chmod((dir.path() / "DOOR.SYS").c_str(), root ? 0600 : 0), 0);
  int code = -1;
  const std::string text =
      RunCheckCommand(dir.path().string(), "DVQUEST.CFG FD", code,
                      root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "");
  EXPECT_EQ(code, 1) << text;
  EXPECT_NE(text.find("WARNING: The drop file may not be read by this user (permission) "
                      "(DOOR.SYS)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Fix: Let the user the BBS runs the door as read the drop file"),
            std::string::npos)
      << text;
}

TEST_F(CheckEndToEnd, RunAsADoorTheReportAlsoGoesToStandardError) {
  FdPair line = MakeSocketPair();
  DoorProcess check(DVQUEST_BINARY, {"--check", "DVQUEST.CFG", "FD"}, dir.path().string(),
                    line.a.get());
  line.a.Reset();
  EXPECT_EQ(check.Wait(), 0);
  const std::string told = dir.Read("stderr.txt");
  EXPECT_NE(told.find("dvquest: check: Call: remote, because line 1 (the COM port) is \"COM1:\"."),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("dvquest: check: Connection: standard input/output, a socket: a raw "
                      "stream (no telnet from the door), because it is no TCP socket."),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("dvquest: check: Result: a call would work."), std::string::npos) << told;
}

}  // namespace

#endif
