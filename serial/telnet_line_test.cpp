#include "serial/telnet_line.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include "serial/line_test_support.h"

namespace {

const std::string kGreeting = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03";

using TelnetLineTest = LineTest;

TEST_F(TelnetLineTest, NegotiatesAndCarriesTheCallersKeys) {
  FdPair tcp = MakeTcpPair();
  auto line = MakeTelnetLine(tcp.a.get(), tcp.a.get());
  EXPECT_TRUE(line->Usable());
  EXPECT_EQ(ReadBytes(tcp.b.get(), kGreeting.size()), kGreeting);

  // The client agrees, asks for the terminal type and types "hi" and Enter.
  WriteAll(tcp.b.get(), std::string("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfd\x18hi\r\0", 16));
  EXPECT_EQ(ReadTyped(*line, 3), "hi\r");
  EXPECT_FALSE(line->DataWaiting());
  EXPECT_EQ(ReadUntilQuiet(tcp.b.get()), "\xff\xfc\x18");  // WONT TERMINAL-TYPE

  line->Send("\xdb\xff\r\n");
  EXPECT_EQ(ReadBytes(tcp.b.get(), 5), "\xdb\xff\xff\r\n");

  // Keys typed ahead are dropped, a request among them still answered.
  WriteAll(tcp.b.get(), "junk\xff\xfd\x1fjunk");
  ASSERT_TRUE(WaitReadable(line->PollFd()));
  line->FlushInput();
  EXPECT_FALSE(line->DataWaiting());
  EXPECT_EQ(ReadUntilQuiet(tcp.b.get()), "\xff\xfc\x1f");  // WONT NAWS
  EXPECT_FALSE(line->CarrierLost());
}

TEST_F(TelnetLineTest, ALineMadeAgainOnItsConnectionGoesOnWithTheSession) {
  FdPair tcp = MakeTcpPair();
  auto line = MakeTelnetLine(tcp.a.get(), tcp.a.get());
  EXPECT_EQ(ReadBytes(tcp.b.get(), kGreeting.size()), kGreeting);
  WriteAll(tcp.b.get(), "x\r");  // Enter, its LF still to come
  EXPECT_EQ(ReadTyped(*line, 2), "x\r");
  line->Close();
  line = MakeTelnetLine(tcp.a.get(), tcp.a.get());  // the port reset's reopening
  WriteAll(tcp.b.get(), "\ny");
  EXPECT_EQ(ReadTyped(*line, 1), "y");
  EXPECT_EQ(ReadUntilQuiet(tcp.b.get()), "");  // nothing offered again

  FdPair other = MakeTcpPair();  // another connection has a session of its own
  auto fresh = MakeTelnetLine(other.a.get(), other.a.get());
  EXPECT_EQ(ReadBytes(other.b.get(), kGreeting.size()), kGreeting);
}

TEST_F(TelnetLineTest, PeerClosingOrResettingIsCarrierLoss) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "closed");
    ClearCarrierEvent();
    FdPair tcp = MakeTcpPair();
    auto line = MakeTelnetLine(tcp.a.get(), tcp.a.get());
    if (reset) {
      linger abort{1, 0};  // close sends RST
      ::setsockopt(tcp.b.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    tcp.b.Reset();
    ASSERT_TRUE(WaitReadable(line->PollFd()));
    EXPECT_FALSE(line->DataWaiting());
    EXPECT_TRUE(line->CarrierLost());
    EXPECT_TRUE(CarrierEventRaised());
    line->Send("nobody there");  // returns, SIGPIPE or not
  }
}

}  // namespace
