/*
 * Writes failure lines where the sysop can read them and works out whether a descriptor may lead
 * to the caller. MayReachCaller() answers yes when in doubt, and TellHeadlessSysop() then leaves
 * standard error alone and uses the system log only. The caller's line is one value for the whole
 * process, so NoteCallerLine() has to run before the checks that depend on it; -1 clears it.
 */
#include "platform/sysop_notice.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Character devices are compared by device number, so two nodes of one terminal match although
// their inodes differ. A descriptor that cannot be examined matches nothing.
bool SameOpenFile(const struct stat& a, int fd) {
  struct stat b {};
  if (::fstat(fd, &b) != 0) return false;
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool IsSocket(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool SocketOrTerminal(int fd) {
  return IsSocket(fd) || ::isatty(fd) == 1;
}

namespace {

bool InternetSocket(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
         (address.ss_family == AF_INET || address.ss_family == AF_INET6);
}

int callerLine = -1;  // the descriptor a BBS handed over as the caller's line

}  // namespace

void NoteCallerLine(int fd) {
  callerLine = fd;
}

std::string PlainNoticeLine(const std::string& line) {
  std::string plain = line;
  for (char& c : plain) {
    // Unsigned, or bytes from 0x80 up would be negative where char is signed and turn into '?'
    // too.
    auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = '?';
  }
  return plain;
}

bool MayReachCaller(int fd) {
  struct stat target {};
  if (::fstat(fd, &target) != 0) return true;  // nothing known: keep off it
  if (::isatty(fd) == 1 || InternetSocket(fd)) return true;
  if (callerLine >= 0 && (fd == callerLine || SameOpenFile(target, callerLine))) return true;
  for (int other : {0, 1})
    if (other != fd && SameOpenFile(target, other)) return true;
  // Descriptors a BBS hands over by number sit low; a door opens few of its own.
  long most = ::sysconf(_SC_OPEN_MAX);
  // A limit of 256 scans 3..255; an unknown or larger one stops at 1023, to keep the scan short.
  int last = most > 0 && most < 1024 ? static_cast<int>(most) : 1024;
  for (int other = 3; other < last; ++other) {
    if (other != fd && SameOpenFile(target, other) && SocketOrTerminal(other)) return true;
  }
  return false;
}

void SystemLogLine(int priority, const std::string& line) {
  int saved = errno;
  ::openlog("dvquest", LOG_PID, LOG_USER);
  ::syslog(priority, "%s", line.c_str());
  ::closelog();
  errno = saved;
}

void TellHeadlessSysop(const std::string& line) {
  // The caller may still want to report the errno that led here.
  int saved = errno;
  std::string plain = PlainNoticeLine(line);
  SystemLogLine(LOG_ERR, plain);
  if (!MayReachCaller(2)) {
    std::string out = "dvquest: " + plain + "\n";
    for (size_t done = 0; done < out.size();) {
      ssize_t n = ::write(2, out.data() + done, out.size() - done);
      // A short write goes on with the rest, an interrupted one is tried again, and any other
      // failure drops the remainder.
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
  }
  errno = saved;
}
