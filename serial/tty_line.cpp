#include "serial/tty_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "serial/stream_line.h"

namespace {

constexpr int16_t kDeviceUnavailable = 68;

void MakeRawWithFlowControl(termios& settings) {
  ::cfmakeraw(&settings);  // leaves the speed alone
  settings.c_cflag |= CREAD | CLOCAL | CRTSCTS;
  settings.c_iflag |= IXON | IXOFF;
  settings.c_iflag &= ~IXANY;
  settings.c_cc[VSTART] = 0x11;
  settings.c_cc[VSTOP] = 0x13;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
}

class TtyLine : public StreamLine {
 public:
  explicit TtyLine(int fd) : StreamLine(fd, fd), fd_(fd) {
    terminal_.Take(fd, MakeRawWithFlowControl);
    int lines = 0;
    modemLines_ = ::ioctl(fd, TIOCMGET, &lines) == 0;
  }
  ~TtyLine() override { Close(); }

  void SetDtr(bool on) override {
    if (closed()) return;
    int dtr = TIOCM_DTR;
    // A device without modem lines (a pty) says ENOTTY or EINVAL: nothing to do.
    ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &dtr);
  }

 protected:
  bool DeviceCarrierDown() override {
    if (!modemLines_) return false;
    int lines = 0;
    if (::ioctl(fd_, TIOCMGET, &lines) != 0) return errno == EIO;
    return (lines & TIOCM_CD) == 0;
  }
  void Release() override {
    terminal_.GiveBack();
    ::close(fd_);
  }

 private:
  int fd_;
  bool modemLines_ = false;
  SavedTerminal terminal_;
};

}  // namespace

std::string TtyDevicePath(int16_t port) {
  std::string number = std::to_string(port);
  if (auto named = Os().GetEnv("DVQUEST_COM" + number); named && !named->empty()) return *named;
  return "/dev/ttyS" + std::to_string(port - 1);
}

std::unique_ptr<LineBackend> OpenTtyLine(int16_t port) {
  if (port < 1 || port > 4) {
    ThrowRuntimeError(kDeviceUnavailable, "no serial device for COM port " + std::to_string(port));
  }
  std::string path = TtyDevicePath(port);
  // O_NONBLOCK: the open must not wait for carrier detect.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) ThrowRuntimeError(kDeviceUnavailable, path + ": " + std::strerror(errno));
  if (!::isatty(fd)) {
    ::close(fd);
    ThrowRuntimeError(kDeviceUnavailable, path + ": not a terminal");
  }
  return std::make_unique<TtyLine>(fd);
}
