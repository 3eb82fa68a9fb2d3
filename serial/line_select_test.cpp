/*
 * Runs the choice of line against real pipes, sockets and ptys, with the door's state and
 * environment set up by the test. Most tests build a descriptor pair, open the door's end with
 * OpenRealLine, send a byte or a word and compare what reaches the other end. A byte of 255 tells
 * the modes apart, since telnet doubles it and a raw line passes it as it is. Other tests ask the
 * helpers directly about problems, reasons and addresses.
 */
#include "serial/line_select.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include "records/door_state.h"
#include "serial/line_test_support.h"
#include "tests/test_support.h"

namespace {

// What a telnet line is expected to send before its first data: three commands of three bytes,
// each starting with 255.
const std::string kGreeting = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03";

class LineSelectTest : public DoorTest {
 protected:
  // Without this, a write to an end that is already closed would kill the whole test program
  // instead of failing with an error.
  LineSelectTest() { IgnoreSigpipe(); }
};

enum class Kind { Pipe, UnixSocket, Tcp, Pty };

// DOOR32.SYS handing over `fd` as it would for comm type 1 or 2.
void HandOver(int fd, HandedKind kind) {
  // OpenRealLine compares with exactly -1, so another nonzero value would not select the
  // handed-over line.
  door.lineHandedOver = -1;
  door.commType = kind == HandedKind::Tty ? 1 : 2;
  door.lineHandle = fd;
}

TEST_F(LineSelectTest, TelnetOnTcpOnlyUnlessTheSettingSays) {
  struct Case {
    Kind kind;
    const char* setting;  // nullptr: unset
    bool telnet;
  };
  // Without a setting, TCP alone gets telnet. The later rows turn that round in both directions,
  // and "maybe" shows that an unknown word leaves each kind at its own default.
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
      // The environment outlives one turn of the loop, so a setting from an earlier row has to be
      // taken out.
      fake.env.erase("DVQUEST_TELNET");
    }
    // Both pairs are declared outside the switch so that their descriptors stay open until the end
    // of the turn. Apart from pipes, each kind uses one descriptor in both directions and leaves
    // `out` empty.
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
    // Reading until the line is quiet, not up to a fixed count, also catches bytes too many, such
    // as a greeting on a raw line.
    EXPECT_EQ(ReadUntilQuiet(peerReads, 50), c.telnet ? kGreeting + "\xff\xff" : "\xff");
    line->Close();
  }
}

TEST_F(LineSelectTest, WithoutFossilTheComPortsDevice) {
  FdPair pty = MakePty();
  // The slave's name stands in for the device of COM1, so the backend opens it by path as it would
  // a serial port.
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

TEST_F(LineSelectTest, AHandedOverDescriptorMustBeOpenAndOfItsKind) {
  FdPair pipe = MakePipe();
  FdPair unix = MakeSocketPair();
  FdPair pty = MakePty();
  Fd file(::open(dir.Write("DOOR32.SYS", "2\r\n").c_str(), O_RDONLY | O_CLOEXEC));
  // Listening without a bind lets the system pick a free port, so the test cannot clash with one
  // in use.
  Fd listening(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ::listen(listening.get(), 1);
  Fd datagram(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  // Duplicating and closing gives a number that was valid a moment ago. It is made last, so no
  // other descriptor of the table can take the number again.
  Fd closed(::dup(pipe.a.get()));
  const int closedFd = closed.get();
  closed.Reset();
  struct Case {
    int fd;
    HandedKind kind;
    const char* problem;
  } cases[] = {
      {unix.a.get(), HandedKind::Socket, ""},
      {pty.a.get(), HandedKind::Tty, ""},
      {closedFd, HandedKind::Socket, "is not open"},
      {-1, HandedKind::Tty, "is not a descriptor"},
      {file.get(), HandedKind::Socket, "is a regular file, not a socket"},
      {file.get(), HandedKind::Tty, "is a regular file, not a terminal"},
      {pipe.a.get(), HandedKind::Socket, "is a pipe, not a socket"},
      {pty.a.get(), HandedKind::Socket, "is a terminal, not a socket"},
      {unix.a.get(), HandedKind::Tty, "is a socket, not a terminal"},
      {listening.get(), HandedKind::Socket, "is a listening socket, not a caller's connection"},
      {datagram.get(), HandedKind::Socket, "is a socket, but not a stream socket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    EXPECT_EQ(HandedLineProblem(c.fd, c.kind), c.problem);
    // An empty problem means the descriptor would be accepted, so there is no error to expect from
    // opening it.
    if (*c.problem == '\0') continue;
    HandOver(c.fd, c.kind);
    try {
      OpenRealLine(1, true);
      ADD_FAILURE() << "opened";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.errorNumber, 68);
      // The detail repeats the words of HandedLineProblem after the handle's number, for example
      // "handle -1 is not a descriptor".
      EXPECT_EQ(e.detail, "handle " + std::to_string(c.fd) + " " + c.problem);
    }
  }
}

TEST_F(LineSelectTest, AHandedOverLineIsTakenBeforeTheUsualChoice) {
  // A socket gets telnet whatever its family; a tty is made raw and given back,
  // and stays open for the BBS.
  FdPair unix = MakeSocketPair();
  HandOver(unix.a.get(), HandedKind::Socket);
  // Port 3 without fossil would mean a serial device, so getting the socket shows that the
  // handed-over line comes first. The tty below is opened with fossil set for the same reason.
  auto socketLine = OpenRealLine(3, false);
  socketLine->Send("\xff");
  EXPECT_EQ(ReadUntilQuiet(unix.b.get(), 50), kGreeting + "\xff\xff");
  socketLine->Close();

  FdPair pty = MakePty();
  // Taken before the line is opened, as the state that Close has to restore.
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.a.get(), &before), 0);
  HandOver(pty.a.get(), HandedKind::Tty);
  auto ttyLine = OpenRealLine(0, true);
  termios raw{};
  ::tcgetattr(pty.a.get(), &raw);
  // ICANON off means that a key arrives without a line end, which the single "k" below depends on.
  EXPECT_EQ(raw.c_lflag & ICANON, 0u);
  WriteAll(pty.b.get(), "k");
  ASSERT_TRUE(WaitReadable(pty.a.get()));
  EXPECT_EQ(ttyLine->ReadByte(), 'k');
  ttyLine->Close();
  ExpectSettingsGivenBack(pty.a.get(), before);
  // F_GETFD succeeds on an open descriptor alone, so this shows that Close left the tty to its
  // owner.
  EXPECT_NE(::fcntl(pty.a.get(), F_GETFD), -1);
}

// Every TCP line the door drives sends each screen at once: Nagle is off from
// the start, whether the door speaks telnet on it, takes it raw, or DOOR32.SYS
// hands it over.
TEST_F(LineSelectTest, TcpLinesHaveNoDelayFromTheStart) {
  auto noDelay = [](int fd) {
    int on = 0;
    socklen_t length = sizeof on;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &length) == 0 && on != 0;
  };
  struct Case {
    const char* how;
    const char* setting;  // DVQUEST_TELNET
    bool handedOver;
  } cases[] = {{"telnet", "1", false}, {"raw", "0", false}, {"DOOR32.SYS", "1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    fake.env["DVQUEST_TELNET"] = c.setting;
    // Each row starts without a handed-over line, and the last one then sets it through HandOver.
    door.lineHandedOver = 0;
    FdPair tcp = MakeTcpPair();
    // A new socket starts with the option off, so finding it on further down must come from
    // opening the line.
    ASSERT_FALSE(noDelay(tcp.a.get()));
    if (c.handedOver) HandOver(tcp.a.get(), HandedKind::Socket);
    auto line = OpenRealLine(1, true, {tcp.a.get(), tcp.a.get()});
    EXPECT_TRUE(noDelay(tcp.a.get()));
    line->Close();
  }
}

// Which peer is this machine: the IPv4 loopback net, ::1 and IPv4 loopback mapped
// into IPv6; nothing else.
TEST_F(LineSelectTest, LoopbackAddresses) {
  struct Case {
    const char* address;
    bool loopback;
  } cases[] = {{"127.0.0.1", true},      {"127.45.6.7", true},        {"10.0.0.1", false},
               {"128.0.0.1", false},     {"::1", true},               {"::ffff:127.0.0.1", true},
               {"::ffff:10.0.0.1", false}, {"2001:db8::1", false},     {"::", false}};
  for (const Case& c : cases) {
    sockaddr_storage a{};
    // A colon occurs in IPv6 text and not in dotted IPv4, so it is enough to choose the family.
    if (std::string(c.address).find(':') == std::string::npos) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
      v4->sin_family = AF_INET;
      ASSERT_EQ(::inet_pton(AF_INET, c.address, &v4->sin_addr), 1);
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
      v6->sin6_family = AF_INET6;
      ASSERT_EQ(::inet_pton(AF_INET6, c.address, &v6->sin6_addr), 1);
    }
    EXPECT_EQ(IsLoopbackAddress(reinterpret_cast<sockaddr*>(&a)), c.loopback) << c.address;
  }
}

// A handed-over TCP socket from this machine is the BBS's relay: raw, a 255 sent
// as it is; DVQUEST_TELNET=1 gives it telnet after all.
TEST_F(LineSelectTest, AHandedOverLoopbackSocketIsRawUnlessTheSettingSays) {
  FdPair tcp = MakeTcpPair();
  HandOver(tcp.a.get(), HandedKind::Socket);
  TelnetChoice choice = HandedSocketTelnet(tcp.a.get());
  EXPECT_FALSE(choice.telnet);
  EXPECT_EQ(choice.why,
            "its peer 127.0.0.1 is this machine: the BBS relays the caller and speaks telnet "
            "itself");
  auto raw = OpenRealLine(1, false);
  raw->Send("\xff");
  // One byte and no greeting: the line neither negotiates nor doubles 255.
  EXPECT_EQ(ReadUntilQuiet(tcp.b.get(), 50), "\xff");
  raw->Close();

  fake.env["DVQUEST_TELNET"] = "1";
  EXPECT_EQ(HandedSocketTelnet(tcp.a.get()).why, "DVQUEST_TELNET=1 says so");
  // The same descriptor is opened a second time, which works because closing the raw line left it
  // open.
  auto telnet = OpenRealLine(1, false);
  telnet->Send("\xff");
  EXPECT_EQ(ReadUntilQuiet(tcp.b.get(), 50), kGreeting + "\xff\xff");
  telnet->Close();
}

}  // namespace
