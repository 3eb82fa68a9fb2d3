#include "platform/call_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace {

SysopPresenceHandler presenceHandler = nullptr;

// Without waiting: a FIFO planted at the name would hold the door.
constexpr int kOpenFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

mode_t NewLogMode(const std::string& modeOf) {
  struct stat st {};
  if (!modeOf.empty() && ::stat(ResolveDosPath(modeOf).c_str(), &st) == 0 && S_ISREG(st.st_mode))
    return st.st_mode & 0666;
  return 0640;
}

class LogFd {
 public:
  explicit LogFd(int fd) : fd_(fd) {}
  ~LogFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  LogFd(const LogFd&) = delete;
  LogFd& operator=(const LogFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string Failure(const std::string& path, int err) {
  return path + ": " + std::strerror(err);
}

enum class Rollover { Done, NotNeeded, Busy };

// Renames the full log at `path`, open on `fd`, to the old log's name. Only the
// door that holds the lock renames, and only while the name is still this file:
// a door that finds it renamed by another opens the name again.
Rollover RollOver(int fd, const struct stat& opened, const std::string& path,
                  const std::string& oldPath) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return Rollover::Busy;  // another door renames it
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino)
    return Rollover::Done;  // renamed already
  // A log that cannot be renamed (the directory refuses) goes on growing.
  return ::rename(path.c_str(), oldPath.c_str()) == 0 ? Rollover::Done : Rollover::NotNeeded;
}

}  // namespace

std::string CallLogStamp(const LocalTime& t, int32_t utcOffsetSeconds) {
  char sign = utcOffsetSeconds < 0 ? '-' : '+';
  int32_t offset = utcOffsetSeconds < 0 ? -utcOffsetSeconds : utcOffsetSeconds;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month,
                t.day, t.hour, t.minute, t.second, sign, static_cast<int>(offset / 3600),
                static_cast<int>(offset / 60 % 60));
  return text;
}

std::string AppendCallLogLine(const CallLogFiles& files, std::string_view line) {
  std::string bytes(line);
  bytes += "\r\n";
  std::string path = DoorPathAsWritten(files.path);
  // Twice at most: the full log, then the one begun after it.
  for (int round = 0;; ++round) {
    int opened = ::open(path.c_str(), kOpenFlags);
    if (opened < 0 && errno == ENOENT) {
      // The log in another case, or else a new one.
      path = ResolveDosPath(files.path);
      opened = ::open(path.c_str(), kOpenFlags | O_CREAT, NewLogMode(files.modeOf));
    }
    LogFd fd(opened);
    if (fd.get() < 0) return Failure(path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Failure(path, errno);
    if (!S_ISREG(st.st_mode)) return path + ": not a regular file";
    if (round == 0 && st.st_size >= files.limit &&
        RollOver(fd.get(), st, path, ResolveDosPath(files.oldPath)) == Rollover::Done)
      continue;
    ssize_t n;
    do {
      n = ::write(fd.get(), bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Failure(path, errno);
    // A full disk took part of the line; other doors may have written after it.
    return static_cast<size_t>(n) == bytes.size() ? "" : Failure(path, ENOSPC);
  }
}

void SetSysopPresenceHandler(SysopPresenceHandler handler) {
  presenceHandler = handler;
}

void TellSysopPresence(SysopPresence presence) {
  if (presenceHandler != nullptr) presenceHandler(presence);
}
