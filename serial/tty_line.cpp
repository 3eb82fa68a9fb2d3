/*
 * Runs a call over a serial terminal: it finds and opens the device, makes it raw with flow
 * control, watches carrier detect and restores the settings at the end. The byte stream itself is
 * StreamLine's; the line class here adds the terminal settings, DTR, the carrier test and the
 * release of the descriptor. A device opened here belongs to the line and is closed with it, while
 * a descriptor handed in is left open. Modem lines are reached through an interface, so that
 * something else can stand in for the ioctls.
 */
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
  // CLOCAL: the kernel does not tear the tty down when carrier drops; the door
  // reads carrier detect itself. HUPCL stays as the BBS set it.
  settings.c_cflag |= CREAD | CLOCAL | CRTSCTS;
  // Has to follow cfmakeraw, which clears IXON. IXANY stays off so that only XON, and not just any
  // key, restarts output that XOFF stopped.
  settings.c_iflag |= IXON | IXOFF;
  settings.c_iflag &= ~IXANY;
  settings.c_cc[VSTART] = 0x11;
  settings.c_cc[VSTOP] = 0x13;
  // A read is satisfied by the first byte and no timer runs, so single keys are not held back.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
}

class DeviceModemLines : public ModemLines {
 public:
  bool Get(int fd, int& bits) override { return ::ioctl(fd, TIOCMGET, &bits) == 0; }
  void Set(int fd, int bits, bool on) override {
    // A device without modem lines (a pty) says ENOTTY or EINVAL: nothing to do.
    ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
  }
};

class TtyLine : public StreamLine {
 public:
  TtyLine(int fd, std::unique_ptr<ModemLines> lines, bool owned)
      : StreamLine(fd, fd), fd_(fd), owned_(owned), lines_(std::move(lines)) {
    terminal_.Take(fd, MakeRawWithFlowControl);
    int bits = 0;
    // Asked once, at the start: a later failure to read the lines can then be told from a device
    // that never had any.
    hasModemLines_ = lines_->Get(fd, bits);
  }
  // Closes while the object is still a TtyLine; from the base destructor a virtual call would no
  // longer reach the Release below.
  ~TtyLine() override { Close(); }

  void SetDtr(bool on) override {
    // After closing, the descriptor's number may already belong to another file.
    if (!closed()) lines_->Set(fd_, TIOCM_DTR, on);
  }
  std::string Describe() const override {
    char name[256];
    return ::ttyname_r(fd_, name, sizeof name) == 0 ? std::string("tty ") + name : "tty";
  }

 protected:
  // Without modem lines the carrier is there until the device hangs up.
  bool DeviceCarrierDown() override {
    if (!hasModemLines_) return false;
    int bits = 0;
    // Only EIO, the sign of a hang-up, counts as lost carrier; any other failure leaves the call
    // up.
    if (!lines_->Get(fd_, bits)) return errno == EIO;
    return (bits & TIOCM_CD) == 0;
  }
  void Release() override {
    // The settings go back first, as that needs the descriptor still open.
    terminal_.GiveBack();
    if (owned_) ::close(fd_);
  }

 private:
  int fd_;
  bool owned_;
  std::unique_ptr<ModemLines> lines_;
  bool hasModemLines_ = false;
  SavedTerminal terminal_;
};

}  // namespace

std::string TtyDevicePath(int16_t port) {
  std::string number = std::to_string(port);
  // A variable that is set but empty counts as unset. The default numbers from zero: port 2 is
  // /dev/ttyS1.
  if (auto named = Os().GetEnv("DVQUEST_COM" + number); named && !named->empty()) return *named;
  return "/dev/ttyS" + std::to_string(port - 1);
}

std::unique_ptr<LineBackend> OpenTtyLine(int16_t port, std::unique_ptr<ModemLines> lines) {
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
  if (!lines) lines = std::make_unique<DeviceModemLines>();
  return std::make_unique<TtyLine>(fd, std::move(lines), true);
}

std::string TtyDeviceProblem(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // ENXIO and ENODEV mean that the device file exists with no device behind it, which for the
    // user is the same as a missing one.
    if (errno == ENOENT || errno == ENOTDIR || errno == ENXIO || errno == ENODEV)
      return "is not there";
    if (errno == EACCES || errno == EPERM) return "may not be opened by this user (permission)";
    return std::string("cannot be opened: ") + std::strerror(errno);
  }
  const bool terminal = ::isatty(fd) == 1;
  ::close(fd);
  return terminal ? "" : "is no terminal";
}

std::unique_ptr<LineBackend> MakeHandedTtyLine(int fd, std::unique_ptr<ModemLines> lines) {
  if (!lines) lines = std::make_unique<DeviceModemLines>();
  return std::make_unique<TtyLine>(fd, std::move(lines), false);
}
