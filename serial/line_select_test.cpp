#include "serial/line_select.h"

#include "serial/line_test_support.h"
#include "tests/test_support.h"

namespace {

const std::string kGreeting = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03";

class LineSelectTest : public DoorTest {
 protected:
  LineSelectTest() { IgnoreSigpipe(); }
};

enum class Kind { Pipe, UnixSocket, Tcp, Pty };

TEST_F(LineSelectTest, TelnetOnTcpOnlyUnlessTheSettingSays) {
  struct Case {
    Kind kind;
    const char* setting;  // nullptr: unset
    bool telnet;
  };
  const Case cases[] = {
      {Kind::Tcp, nullptr, true},
      {Kind::UnixSocket, nullptr, false},
      {Kind::Pipe, nullptr, false},
      {Kind::Pty, nullptr, false},
      {Kind::Tcp, "raw", false},
      {Kind::Tcp, " OFF ", false},
      {Kind::Tcp, "0", false},
      {Kind::UnixSocket, "on", true},
      {Kind::UnixSocket, "1", true},
      {Kind::Tcp, "maybe", true},
      {Kind::UnixSocket, "maybe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(c.kind) << ", setting "
                                      << (c.setting ? c.setting : "unset"));
    if (c.setting != nullptr) {
      fake.env["DVQUEST_TELNET"] = c.setting;
    } else {
      fake.env.erase("DVQUEST_TELNET");
    }
    FdPair in;
    FdPair out;  // pipes only: the door writes to out.b, the test reads out.a
    int doorIn = -1;
    int doorOut = -1;
    int peerReads = -1;
    switch (c.kind) {
      case Kind::Pipe:
        in = MakePipe();
        out = MakePipe();
        doorIn = in.a.get();
        doorOut = out.b.get();
        peerReads = out.a.get();
        break;
      case Kind::UnixSocket:
        in = MakeSocketPair();
        doorIn = doorOut = in.a.get();
        peerReads = in.b.get();
        break;
      case Kind::Tcp:
        in = MakeTcpPair();
        doorIn = doorOut = in.a.get();
        peerReads = in.b.get();
        break;
      case Kind::Pty:
        in = MakePty();
        doorIn = doorOut = in.a.get();
        peerReads = in.b.get();
        break;
    }
    EXPECT_EQ(SpeaksTelnet(doorIn), c.telnet);
    auto line = OpenRealLine(1, true, {.in = doorIn, .out = doorOut});
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->Usable());
    line->Send("\xff");
    EXPECT_EQ(ReadUntilQuiet(peerReads, 50), c.telnet ? kGreeting + "\xff\xff" : "\xff");
    line->Close();
  }
}

TEST_F(LineSelectTest, WithoutFossilTheComPortsDevice) {
  FdPair pty = MakePty();
  fake.env["DVQUEST_COM1"] = ::ttyname(pty.a.get());
  auto line = OpenRealLine(1, false);
  line->Send("modem");
  EXPECT_EQ(ReadBytes(pty.b.get(), 5), "modem");
  line->Close();

  try {
    OpenRealLine(7, false);
    ADD_FAILURE() << "COM7 opened";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.errorNumber, 68);
  }
}

}  // namespace
