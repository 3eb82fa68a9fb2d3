#include "serial/tty_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <atomic>
#include <thread>

#include "serial/line_test_support.h"
#include "tests/test_support.h"

namespace {

// Modem lines for a pty, which has none of its own: carrier and DTR as the test sets them.
struct TestModem : ModemLines {
  // Always succeeds, so the line treats the device as one with modem lines and judges carrier by
  // the TIOCM_CD bit.
  bool Get(int, int& bits) override {
    bits = lines;
    return true;
  }
  void Set(int, int bits, bool on) override { lines = on ? (lines | bits) : (lines & ~bits); }
  // Atomic because one test drops carrier from a second thread while the line reads the bits in
  // Send.
  std::atomic<int> lines{TIOCM_CD | TIOCM_DTR};
};

class TtyLineTest : public DoorTest {
 protected:
  TtyLineTest() { IgnoreSigpipe(); }

  // A pty standing in for the serial device of COM2, at 2400 bit/s and cooked.
  FdPair UsePtyAsCom2() {
    FdPair pty = MakePty();
    termios settings{};
    ::tcgetattr(pty.a.get(), &settings);
    ::cfsetispeed(&settings, B2400);
    ::cfsetospeed(&settings, B2400);
    ::tcsetattr(pty.a.get(), TCSANOW, &settings);
    fake.env["DVQUEST_COM2"] = ::ttyname(pty.a.get());
    return pty;
  }
};

TEST_F(TtyLineTest, DeviceOfEachPort) {
  fake.env["DVQUEST_COM3"] = "/dev/ttyUSB0";
  // Set but empty, so the default device is expected for port 4.
  fake.env["DVQUEST_COM4"] = "";
  EXPECT_EQ(TtyDevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(TtyDevicePath(2), "/dev/ttyS1");
  EXPECT_EQ(TtyDevicePath(3), "/dev/ttyUSB0");
  EXPECT_EQ(TtyDevicePath(4), "/dev/ttyS3");
}

TEST_F(TtyLineTest, RawWithFlowControlAtTheSpeedFoundAndGivenBack) {
  FdPair pty = UsePtyAsCom2();
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.a.get(), &before), 0);

  auto line = OpenTtyLine(2);
  EXPECT_TRUE(line->Usable());
  termios during{};
  // Terminal settings belong to the device and not to a descriptor, so what the line did through
  // its own descriptor shows on this one.
  ASSERT_EQ(::tcgetattr(pty.a.get(), &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(during.c_iflag & (ICRNL | ISTRIP | IXANY), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  // Masking with PARENB as well checks two things at once: eight data bits, and no parity.
  EXPECT_EQ(during.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(during.c_cflag & CRTSCTS, static_cast<tcflag_t>(CRTSCTS));
  EXPECT_EQ(during.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
  EXPECT_EQ(::cfgetispeed(&during), static_cast<speed_t>(B2400));
  EXPECT_EQ(::cfgetospeed(&during), static_cast<speed_t>(B2400));

  // Bytes both ways, untouched; a pty has no DTR and no carrier line.
  WriteAll(pty.b.get(), "5\r\xb0");
  // CR must not turn into LF, nor may 0xb0 lose its top bit, as cooked input could do to them.
  EXPECT_EQ(ReadTyped(*line, 3), "5\r\xb0");
  line->Send("ok\r\n\xdb");
  EXPECT_EQ(ReadBytes(pty.b.get(), 5), "ok\r\n\xdb");
  line->SetDtr(false);
  line->SetDtr(true);
  EXPECT_FALSE(line->CarrierLost());

  // Noted before Close, so that the descriptor can be probed afterwards; fcntl returns -1 once it
  // is closed.
  int deviceFd = line->PollFd();
  line->Close();
  ExpectSettingsGivenBack(pty.a.get(), before);
  EXPECT_EQ(::fcntl(deviceFd, F_GETFD), -1);  // the device is closed
  EXPECT_FALSE(CarrierEventRaised());
}

TEST_F(TtyLineTest, HangUpIsCarrierLoss) {
  FdPair pty = UsePtyAsCom2();
  auto line = OpenTtyLine(2);
  // Closing the far end hangs the terminal up, although the test still holds its own descriptor on
  // it.
  pty.b.Reset();
  EXPECT_TRUE(line->CarrierLost());
  EXPECT_TRUE(CarrierEventRaised());
  EXPECT_FALSE(line->DataWaiting());
  line->Send("gone");
}

TEST_F(TtyLineTest, CarrierDetectAndDtrThroughTheModemLines) {
  FdPair pty = UsePtyAsCom2();
  auto owned = std::make_unique<TestModem>();
  // Taken before ownership moves to the line; it stays valid as long as the line keeps the object.
  TestModem& modem = *owned;
  auto line = OpenTtyLine(2, std::move(owned));
  EXPECT_FALSE(line->CarrierLost());
  line->SetDtr(false);
  EXPECT_EQ(modem.lines & TIOCM_DTR, 0);
  line->SetDtr(true);
  EXPECT_EQ(modem.lines & TIOCM_DTR, TIOCM_DTR);

  // Carrier drops while a send waits for a line nobody reads: the send gives up.
  std::thread hangUp([&] {
    ::usleep(200000);
    modem.lines &= ~TIOCM_CD;
  });
  // One MiB is far more than a pty buffers and nobody reads the other end, so Send is still
  // waiting when carrier drops after 200 ms. If it did not watch carrier, the test would hang
  // here.
  line->Send(std::string(1 << 20, 'x'));
  hangUp.join();
  EXPECT_TRUE(CarrierEventRaised());
  EXPECT_TRUE(line->CarrierLost());
  EXPECT_FALSE(line->DataWaiting());
}

TEST_F(TtyLineTest, UnavailableDeviceIsError68) {
  fake.env["DVQUEST_COM1"] = "/nonexistent/ttyS9";
  fake.env["DVQUEST_COM2"] = dir.Write("notatty", "plain file").string();
  // Ports 0, 5 and -1 fail the range check before any device is opened. Port 1 names a missing
  // path, and port 2 a plain file that opens but is no terminal.
  for (int16_t port : {0, 1, 2, 5, -1}) {
    SCOPED_TRACE(port);
    try {
      OpenTtyLine(port);
      ADD_FAILURE() << "opened";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.errorNumber, 68);
    }
  }
}

}  // namespace
