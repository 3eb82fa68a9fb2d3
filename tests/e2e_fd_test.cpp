// FD is the caller's line whatever the drop file says: every mark of a local call
// that BBSes write for callers on standard input/output gives, with FD, a call
// over that line; without FD the same file is a local call, as its format says.
#ifdef DVQUEST_HAVE_VTERM

#include <sys/socket.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dropfiles/drop_file_test_support.h"
#include "dropfiles/pcboard_records.h"
#include "serial/line_test_support.h"
#include "tests/door_process.h"
#include "tests/test_support.h"

namespace {

struct LocalMark {
  const char* file;
  std::string bytes;
  size_t markAt;     // the line (a byte offset for PCBOARD.SYS) of the mark
  const char* mark;  // as the file must hold it after the call
  bool local;        // without FD a local call (else a handle that is no line)
};

// PCBOARD.SYS with its PCBOARD.DAT and users file beside it, the connect speed "Local".
std::string PcboardSysLocal(const TempDir& dir) {
  std::string dat;
  for (int n = 1; n <= 119; ++n) dat += (n == 29 ? std::string("USERS") : "LINE") + "\r\n";
  dir.Write("pcb/PCBOARD.DAT", dat);
  dir.Write("USERS", std::string(kUsersRecordLength, ' '));
  std::string r(kPcboardSysLength, ' ');
  auto put = [&r](size_t at, const std::string& text) { r.replace(at, text.size(), text); };
  auto int16 = [&r](size_t at, int value) {
    r[at] = static_cast<char>(value & 0xFF);
    r[at + 1] = static_cast<char>(value >> 8);
  };
  put(0, "-1 0 0 0");
  put(11, "Y");
  put(13, "38400");
  put(18, "Local");
  put(25, "JOHN");
  put(84, "JOHN SMITH");
  for (size_t at : {52, 54, 61, 63}) int16(at, 0);
  int16(23, 1);    // the users record
  int16(109, 60);  // minutes left
  r[111] = 1;      // node
  put(125, "0");   // no COM port
  return r;
}

std::vector<LocalMark> Marks(const TempDir& dir) {
  return {
      {"enigma/door.sys", SampleWith("DOOR.SYS", {{1, "COM0:"}}), 1, "COM0:", true},  // ENiGMA½
      {"wwiv/DOOR.SYS", SampleWith("DOOR.SYS", {{1, "COM1"}}), 1, "COM1", true},      // WWIV
      {"DORINFO1.DEF", SampleWith("DORINFO1.DEF", {{4, "COM0"}}), 4, "COM0", true},
      {"CALLINFO.BBS", SampleWith("CALLINFO.BBS", {{2, "5"}}), 2, "5", true},  // Icy Board
      {"SFDOORS.DAT", SampleWith("SFDOORS.DAT", {{5, "0"}}), 5, "0", true},
      {"TRIBBS.SYS", SampleWith("TRIBBS.SYS", {{13, "0"}}), 13, "0", true},
      {"sbbs/door32.sys", SampleWith("DOOR32.SYS", {{1, "0"}}), 1, "0", true},  // Synchronet, WWIV
      {"mystic/door32.sys", SampleWith("DOOR32.SYS", {{2, "9"}}), 2, "9",
       false},  // handle 9 not open
      {"pcb/PCBOARD.SYS", PcboardSysLocal(dir), 18, "Local", true},
  };
}

std::string MarkNow(const TempDir& dir, const LocalMark& m) {
  const std::string bytes = dir.Read(m.file);
  if (std::string(m.file) == "pcb/PCBOARD.SYS") return bytes.substr(m.markAt, 5);
  return LineOf(SplitTextLines(bytes).lines, m.markAt);
}

class FdEndToEnd : public ::testing::Test {
 protected:
  FdEndToEnd() {
    IgnoreSigpipe();
    WriteDoorFiles(dir.path().string());  // DVQUEST.CFG; its line 1 is not used
  }
  TempDir dir;
};

TEST_F(FdEndToEnd, EveryLocalMarkWithFdIsACallOnStandardInputAndOutput) {
  for (const LocalMark& m : Marks(dir)) {
    SCOPED_TRACE(std::string(m.file) + " marked " + m.mark);
    dir.Write(m.file, m.bytes);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    DoorProcess door(DVQUEST_BINARY, {"DVQUEST.CFG", "FD", std::string("--dropfile=") + m.file},
                     dir.path().string(), pair[0]);
    ::close(pair[0]);
    CallerEnd caller(pair[1], false);
    ASSERT_TRUE(caller.WaitFor("Get Instructions? [y/N] >")) << ScreenDump(caller.screen());
    caller.HangUp();
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(MarkNow(dir, m), m.mark);  // the file goes back as the BBS wrote it
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "LINTEL.ERR"));
  }
}

TEST_F(FdEndToEnd, WithoutFdTheSameFilesAreLocalCallsAndFdMakesThemRemote) {
  for (const LocalMark& m : Marks(dir)) {
    SCOPED_TRACE(std::string(m.file) + " marked " + m.mark);
    dir.Write(m.file, m.bytes);
    const std::string words = std::string("DVQUEST.CFG --dropfile=") + m.file;
    int code = -1;
    std::string text = RunCheckCommand(dir.path().string(), words, code);
    EXPECT_EQ(code, m.local ? 1 : 2) << text;  // a handle only the BBS would hold
    if (m.local) {
      EXPECT_NE(text.find("Call: local, because"), std::string::npos) << text;
      EXPECT_NE(text.find("Fix: Add FD to the command line"), std::string::npos) << text;
    }
    text = RunCheckCommand(dir.path().string(), words + " FD", code);
    EXPECT_EQ(code, 0) << text;
    if (m.local) {
      EXPECT_NE(text.find("Call: remote, because FD"), std::string::npos) << text;
    }
    EXPECT_NE(text.find("Connection: standard input/output"), std::string::npos) << text;
  }
}

}  // namespace

#endif
