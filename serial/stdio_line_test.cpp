#include "serial/stdio_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>

#include <thread>

#include "serial/line_test_support.h"
#include "serial/stream_line.h"

namespace {

using StdioLineTest = LineTest;

TEST_F(StdioLineTest, PipesCarryBytesBothWaysAndGiveTheirFlagsBack) {
  FdPair in = MakePipe();
  FdPair out = MakePipe();
  int inFlags = ::fcntl(in.a.get(), F_GETFL);
  int outFlags = ::fcntl(out.b.get(), F_GETFL);
  auto line = MakeStdioLine(in.a.get(), out.b.get());
  EXPECT_TRUE(line->Usable());
  EXPECT_EQ(line->PollFd(), in.a.get());

  // Nothing waiting: answered at once.
  EXPECT_FALSE(line->DataWaiting());
  EXPECT_EQ(line->ReadByte(), -1);

  WriteAll(in.b.get(), std::string("ab\r\xff\0", 5));
  EXPECT_EQ(ReadTyped(*line, 5), std::string("ab\r\xff\0", 5));
  line->Send(std::string("x\r\n\xff", 4));
  EXPECT_EQ(ReadBytes(out.a.get(), 4), "x\r\n\xff");

  WriteAll(in.b.get(), "typed ahead");
  ASSERT_TRUE(WaitReadable(line->PollFd()));
  line->FlushInput();
  EXPECT_FALSE(line->DataWaiting());

  EXPECT_FALSE(line->CarrierLost());
  EXPECT_FALSE(CarrierEventRaised());
  line->Close();
  EXPECT_EQ(::fcntl(in.a.get(), F_GETFL), inFlags);
  EXPECT_EQ(::fcntl(out.b.get(), F_GETFL), outFlags);
  EXPECT_FALSE(line->Usable());
  line->Send("after close");
  EXPECT_EQ(ReadUntilQuiet(out.a.get(), 20), "");
}

TEST_F(StdioLineTest, EndOfInputIsCarrierLoss) {
  for (bool askDataWaiting : {true, false}) {
    SCOPED_TRACE(askDataWaiting ? "found by DataWaiting" : "found by CarrierLost");
    ClearCarrierEvent();
    FdPair in = MakePipe();
    FdPair out = MakePipe();
    auto line = MakeStdioLine(in.a.get(), out.b.get());
    in.b.Reset();
    if (askDataWaiting) {
      EXPECT_FALSE(line->DataWaiting());
    }
    EXPECT_TRUE(line->CarrierLost());
    EXPECT_TRUE(CarrierEventRaised());
    EXPECT_EQ(line->ReadByte(), -1);
  }
}

// What the input wait does with a line: poll what Watch names, hand back what it saw.
void WaitOnce(LineBackend& line, int timeoutMs = 1000) {
  LineWatch watch = line.Watch();
  pollfd fds[2] = {{watch.inFd, POLLIN | POLLRDHUP, 0}, {watch.outFd, 0, 0}};
  ASSERT_GE(::poll(fds, watch.outFd >= 0 ? 2 : 1, timeoutMs), 0);
  watch.inSeen = fds[0].revents;
  watch.outSeen = watch.outFd >= 0 ? fds[1].revents : 0;
  line.Watched(watch);
}

TEST_F(StdioLineTest, TheWaitSeesTheHangUpAndAKeyReadToTheEndNeedsNoSecondRead) {
  FdPair socket = MakeSocketPair();
  auto line = MakeStdioLine(socket.a.get(), socket.a.get());
  EXPECT_EQ(line->Watch().inFd, socket.a.get());
  EXPECT_EQ(line->Watch().outFd, -1);  // one socket: watched once
  WriteAll(socket.b.get(), "x");
  WaitOnce(*line);
  EXPECT_EQ(line->ReadByte(), 'x');
  EXPECT_TRUE(line->ReadToItsEnd());
  WriteAll(socket.b.get(), std::string(5000, 'y'));  // more than one read takes
  WaitOnce(*line);
  EXPECT_EQ(line->ReadByte(), 'y');
  EXPECT_FALSE(line->ReadToItsEnd());
  line->FlushInput();
  EXPECT_FALSE(CarrierEventRaised());

  const struct {
    const char* what;
    bool closeInput;  // else the reader of the output goes
  } hangUps[] = {{"the caller's end closed", true}, {"the output's reader gone", false}};
  for (const auto& h : hangUps) {
    SCOPED_TRACE(h.what);
    ClearCarrierEvent();
    FdPair in = MakePipe();
    FdPair out = MakePipe();
    auto piped = MakeStdioLine(in.a.get(), out.b.get());
    EXPECT_EQ(piped->Watch().outFd, out.b.get());
    WaitOnce(*piped, 0);  // nothing yet: the wait times out
    EXPECT_FALSE(piped->CarrierLost());
    (h.closeInput ? in.b : out.a).Reset();
    WaitOnce(*piped);
    EXPECT_TRUE(CarrierEventRaised());
    EXPECT_TRUE(piped->CarrierLost());
    EXPECT_EQ(piped->Watch().inFd, -1);  // a lost line is watched no more
  }
}

// Keys taken in by one read, then the caller hangs up: the turn that reads the
// second key has not waited, so it asks the line, and learns of the hang-up
// before it acts on what was typed ahead.
TEST_F(StdioLineTest, ATurnThatDidNotWaitAsksTheLineBeforeItsKey) {
  FdPair socket = MakeSocketPair();
  auto line = MakeStdioLine(socket.a.get(), socket.a.get());
  WriteAll(socket.b.get(), "x=");
  WaitOnce(*line);
  EXPECT_FALSE(line->CarrierLost());  // just watched: nothing to ask
  EXPECT_EQ(line->ReadByte(), 'x');
  socket.b.Reset();
  EXPECT_TRUE(line->TakenIn());  // "=" is here without a wait
  EXPECT_TRUE(line->CarrierLost());
  EXPECT_TRUE(CarrierEventRaised());
}

// The give-up of a full line, over ten minutes of what the line takes each
// second: a slow reader (30 bytes a second, or its bytes in lumps as a relay
// frees room) is kept; one who reads nothing, or takes a few bytes now and
// then, is let go one minute after the line was found full or last took 256.
TEST(StallCountTest, LetsGoWhoReadsNextToNothingAndKeepsASlowReader) {
  constexpr int64_t kMinute = 60000;
  struct Case {
    const char* who;
    int every;      // seconds between the line's takings
    size_t bytes;   // bytes each time
    int letGoAt;    // second at which the line is given up; -1: never in ten minutes
  } cases[] = {
      {"300 bit/s", 1, 30, -1},
      {"300 bit/s in lumps", 45, 1350, -1},
      {"reads nothing", 1, 0, 60},
      {"a few bytes now and then", 20, 50, 60},
      {"just enough", 59, 256, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    StallCount count;
    count.Stalled(0);
    int letGo = -1;
    for (int second = 1; second <= 600 && letGo < 0; ++second) {
      int64_t now = second * 1000LL;
      if (second % c.every == 0) count.Taken(c.bytes, now, kMinute);
      if (count.GivesUp(now, kMinute)) letGo = second;
    }
    EXPECT_EQ(letGo, c.letGoAt);
  }
  // A shorter give-up time (tests) scales the bytes with it.
  StallCount shorter;
  shorter.Stalled(0);
  shorter.Taken(3, 500, 1000);  // 3 bytes a second is 180 a minute: too few
  EXPECT_TRUE(shorter.GivesUp(1000, 1000));
  shorter.Taken(5, 1000, 1000);
  EXPECT_FALSE(shorter.GivesUp(1500, 1000));
}

TEST_F(StdioLineTest, ClosedReaderIsCarrierLossAndSendReturns) {
  FdPair in = MakePipe();
  FdPair out = MakePipe();
  auto line = MakeStdioLine(in.a.get(), out.b.get());
  out.a.Reset();
  line->Send("nobody reads this");
  EXPECT_TRUE(CarrierEventRaised());
  EXPECT_TRUE(line->CarrierLost());
  ClearCarrierEvent();
  line->Send("again");  // returns at once and says so again
  EXPECT_TRUE(CarrierEventRaised());
}

TEST_F(StdioLineTest, SendWaitsForRoomAndKeepsOrder) {
  FdPair in = MakePipe();
  FdPair out = MakePipe();
  auto line = MakeStdioLine(in.a.get(), out.b.get());
  std::string big;
  for (int i = 0; i < 300000; ++i) big.push_back(static_cast<char>(i * 7 % 251));
  std::string got;
  std::thread reader([&] { got = ReadBytes(out.a.get(), big.size(), 10000); });
  line->Send(big);
  reader.join();
  EXPECT_TRUE(got == big) << "received " << got.size() << " of " << big.size();
  EXPECT_FALSE(line->CarrierLost());
}

TEST_F(StdioLineTest, SendStopsWhenTheReaderGoesWhileTheLineIsFull) {
  FdPair in = MakePipe();
  FdPair out = MakePipe();
  auto line = MakeStdioLine(in.a.get(), out.b.get());
  std::thread hangUp([&] {
    ::usleep(200000);
    out.a.Reset();
  });
  line->Send(std::string(1 << 20, 'x'));  // far more than the pipe holds
  hangUp.join();
  EXPECT_TRUE(line->CarrierLost());
  EXPECT_TRUE(CarrierEventRaised());
}

TEST_F(StdioLineTest, SocketCarriesBytesAndItsCloseIsCarrierLoss) {
  FdPair pair = MakeSocketPair();
  auto line = MakeStdioLine(pair.a.get(), pair.a.get());
  WriteAll(pair.b.get(), "key");
  EXPECT_EQ(ReadTyped(*line, 3), "key");
  line->Send("shown");
  EXPECT_EQ(ReadBytes(pair.b.get(), 5), "shown");

  pair.b.Reset();
  // Writing to a socket whose peer is gone must not raise SIGPIPE, even where
  // it is not ignored.
  ::signal(SIGPIPE, SIG_DFL);
  for (int i = 0; i < 3; ++i) line->Send("into the void");
  IgnoreSigpipe();
  EXPECT_TRUE(line->CarrierLost());
  EXPECT_TRUE(CarrierEventRaised());
}

TEST_F(StdioLineTest, PtyStaysRawAcrossAPortResetAndIsGivenBackAtTheEnd) {
  FdPair pty = MakePty();
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.a.get(), &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);  // a pty starts cooked

  auto line = MakeStdioLine(pty.a.get(), pty.a.get());
  termios during{};
  ASSERT_EQ(::tcgetattr(pty.a.get(), &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(during.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);

  // Keys arrive one by one, unechoed, Enter as CR; output goes out untranslated.
  WriteAll(pty.b.get(), "y\r");
  EXPECT_EQ(ReadTyped(*line, 2), "y\r");
  line->Send("A\r\nB\n");
  EXPECT_EQ(ReadUntilQuiet(pty.b.get()), "A\r\nB\n");

  // The idle port reset closes and reopens the line: the pty stays raw meanwhile.
  line->Close();
  termios between{};
  ASSERT_EQ(::tcgetattr(pty.a.get(), &between), 0);
  EXPECT_EQ(between.c_lflag & (ICANON | ECHO), 0u);
  line = MakeStdioLine(pty.a.get(), pty.a.get());
  line->Close();
  RestoreStdioTerminals();
  ExpectSettingsGivenBack(pty.a.get(), before);
}

TEST_F(StdioLineTest, PtyHangUpIsCarrierLoss) {
  FdPair pty = MakePty();
  auto line = MakeStdioLine(pty.a.get(), pty.a.get());
  pty.b.Reset();
  EXPECT_TRUE(line->CarrierLost());
  EXPECT_TRUE(CarrierEventRaised());
  EXPECT_FALSE(line->DataWaiting());
  line->Send("gone");
}

}  // namespace
