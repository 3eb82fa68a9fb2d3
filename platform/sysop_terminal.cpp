#include "platform/sysop_terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string_view>

#include "platform/text.h"

namespace {

// True when `fd` is open on this process's controlling terminal. (The device
// number of /dev/tty is that of /dev/tty itself, never the terminal's.)
bool IsControllingTerminal(int fd) {
  return ::isatty(fd) == 1 && ::tcgetpgrp(fd) >= 0;
}

// A small file of /sys whole, or "" when it cannot be read.
std::string ReadSmallFile(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[256];
  ssize_t n = 0;
  while (text.size() < 4096 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

// The kernel's name of a character device ("ttyS0"), from its entry in /sys.
std::string KernelName(unsigned major, unsigned minor) {
  std::string link = "/sys/dev/char/" + std::to_string(major) + ":" + std::to_string(minor);
  char target[512];
  ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) return {};
  std::string_view path(target, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

bool IsSystemConsole(unsigned major, unsigned minor, const std::string& name,
                     const std::string& activeConsoles) {
  if (major == 4 && minor >= 1 && minor <= 63) return true;
  if (major == 5 && minor == 1) return true;
  // Names compared exactly: ttys0 (an old-style pty) is not ttyS0.
  size_t at = 0;
  while (!name.empty() && at < activeConsoles.size()) {
    size_t end = activeConsoles.find_first_of(" \t\n", at);
    if (end == std::string::npos) end = activeConsoles.size();
    if (activeConsoles.compare(at, end - at, name) == 0) return true;
    at = end + 1;
  }
  return false;
}

DoorTerminal ClassifyDoorTerminal(const std::string& commandLine, int ttyFd, const char* setting) {
  const std::string words = SplitDropFileOption(commandLine).rest;
  if (HasWholeWord(words, "FD") && (IsControllingTerminal(0) || IsControllingTerminal(1)))
    return DoorTerminal::CallersLine;
  if (ttyFd < 0) return DoorTerminal::None;
  if (HasWholeWord(words, "LOCAL")) return DoorTerminal::Sysops;
  if (setting != nullptr && std::string_view(setting) == "1") return DoorTerminal::Sysops;
  unsigned int device = 0;
  if (::ioctl(ttyFd, TIOCGDEV, &device) != 0) return DoorTerminal::Untrusted;
  const unsigned major = ::major(device), minor = ::minor(device);
  return IsSystemConsole(major, minor, KernelName(major, minor),
                         ReadSmallFile("/sys/class/tty/console/active"))
             ? DoorTerminal::Sysops
             : DoorTerminal::Untrusted;
}
