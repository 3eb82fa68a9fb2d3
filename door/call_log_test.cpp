#include "door/call_log.h"

#include <functional>

#include "records/caller_record.h"
#include "records/door_state.h"
#include "serial/line_test_support.h"
#include "serial/stdio_line.h"
#include "serial/telnet_line.h"
#include "serial/tty_line.h"
#include "tests/test_support.h"

namespace {

class CallLogLineTest : public DoorTest {
 protected:
  CallLogLineTest() {
    caller.nodeNumber = 3;
    caller.userName = "JOHN SMITH";
    door.minutesLeft = 45;
    door.dropFilePath = "C:\\BBS\\NODE3\\DOOR.SYS";
  }
};

// The start names the caller, the drop file, and where the call comes from: a
// local call, the connection on standard input and output, a handle the BBS
// left open, a COM port.
TEST_F(CallLogLineTest, TheStartSaysWhoOnWhichLine) {
  FdPair pipe = MakePipe();
  FdPair socket = MakeTcpPair();
  FdPair pty = MakePty();
  const std::string tty = ::ttyname(pty.a.get());
  struct Case {
    const char* what;
    std::function<void()> set;
    std::string logged;
  } cases[] = {
      {"local", [] { door.localMode = 1; },
       "node 3 call began: \"JOHN SMITH\", DOOR.SYS, local, 45 minutes left"},
      {"standard input and output",
       [&] {
         door.useFossil = 1;
         InstallLine(MakeStdioLine(pipe.a.get(), pipe.b.get()));
       },
       "node 3 call began: \"JOHN SMITH\", DOOR.SYS, remote on stdin/stdout, 45 minutes left"},
      {"an inherited telnet socket",
       [&] {
         door.lineHandedOver = -1;
         door.lineHandle = 5;
         InstallLine(MakeTelnetLine(socket.a.get(), socket.a.get()));
       },
       "node 3 call began: \"JOHN SMITH\", DOOR.SYS, remote on inherited handle 5 (telnet "
       "socket), 45 minutes left"},
      {"a serial port",
       [&] {
         door.commPort = 2;
         InstallLine(MakeHandedTtyLine(pty.a.get()));
       },
       "node 3 call began: \"JOHN SMITH\", DOOR.SYS, remote on COM2 (tty " + tty +
           "), 45 minutes left"},
  };
  for (const Case& c : cases) {
    door.localMode = 0;
    door.useFossil = 0;
    door.lineHandedOver = 0;
    c.set();
    LogCallStart();
    EXPECT_EQ(fake.callLog.back(), c.logged) << c.what;
    ClosePort();
  }
}

// A name from a drop file carries no terminal command and no line end into the
// log; its PC characters are written as the glyphs they stand for.
TEST_F(CallLogLineTest, ControlCharactersOfTheNameAreBlanked) {
  caller.userName = "JOHN\x1b[2J\r\nSMITH\x07 \x82";
  door.localMode = 1;
  LogCallStart();
  ASSERT_EQ(fake.callLog.size(), 1u);
  EXPECT_EQ(fake.callLog[0],
            "node 3 call began: \"JOHN [2J  SMITH  \xC3\xA9\", DOOR.SYS, local, 45 minutes left");
}

TEST_F(CallLogLineTest, ScoresAndNothingAfterTheEnd) {
  LogScore(1500, 1);
  LogScore(20, 0);
  LogScore(700, -1);  // the entry was cut short by a hang-up
  EndingBecause(CallEnd::KeyboardTimeout);
  EndingBecause(CallEnd::Sysop);  // the first reason stands
  door.doorStartMinute = 12 * 60 - 1;
  LogCallEnd();
  LogSysop(SysopDoing::Detached);  // the sysop leaves a door that has ended
  LogCallEnd();
  EXPECT_EQ(fake.callLog, (std::vector<std::string>{
                              "node 3 score 1500 placed 1 on the top ten",
                              "node 3 score 20 not placed on the top ten",
                              "node 3 call ended: keyboard time-out, 1 minute used",
                          }));
}

}  // namespace
