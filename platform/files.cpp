#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/platform.h"

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The entry of `dir` that names `component`: exact first, else without regard to case.
std::string MatchComponent(const std::string& dir, const std::string& component) {
  std::string probe = (dir.empty() ? std::string(".") : dir) + "/" + component;
  struct stat st {};
  if (::lstat(probe.c_str(), &st) == 0) return component;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return component;
  std::string found = component;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (SameIgnoringCase(name, component)) {
      found = name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// The Linux path of a door path; the last component is matched against its
// directory only when `matchLast`, else kept as written.
std::string ResolvePath(const std::string& dosPath, bool matchLast) {
  std::string path = dosPath;
  for (char& c : path)
    if (c == '\\') c = '/';

  std::string root;  // "" (relative), "/" or a drive's directory
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    std::string var = "DOOR_DRIVE_";
    var += static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    path.erase(0, 2);
    std::optional<std::string> drive = Os().GetEnv(var);
    if (drive && !drive->empty()) {
      root = *drive;
      if (root.back() != '/') root += '/';
      while (!path.empty() && path.front() == '/') path.erase(0, 1);
    }
  }
  if (root.empty() && !path.empty() && path.front() == '/') root = "/";

  std::string resolved = root;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string component = path.substr(pos, slash - pos);
    pos = slash + 1;
    // A DOS name has no trailing blanks: "DVQUEST.BLT " is the file DVQUEST.BLT.
    size_t kept = component.find_last_not_of(' ');
    component.erase(kept == std::string::npos ? 0 : kept + 1);
    if (component.empty()) continue;
    std::string dir = resolved;
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const bool last = path.find_first_not_of(" /", pos) == std::string::npos;
    std::string name = (component == "." || component == ".." || (last && !matchLast))
                           ? component
                           : MatchComponent(dir, component);
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    resolved += name;
  }
  if (resolved.empty()) resolved = ".";
  return resolved;
}

}  // namespace

std::string ResolveDosPath(const std::string& dosPath) {
  return ResolvePath(dosPath, true);
}

std::string DoorPathAsWritten(const std::string& dosPath) {
  return ResolvePath(dosPath, false);
}

TextLines SplitTextLines(std::string_view bytes) {
  TextLines out;
  bool styleSeen = false;
  std::string line;
  size_t i = 0;
  bool pending = false;  // a line has started (bytes or not) since the last line end
  for (; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == 26) break;  // Ctrl-Z ends a DOS text file
    if (c == '\r' || c == '\n') {
      LineEnd style = LineEnd::Lf;
      if (c == '\r') {
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
          style = LineEnd::CrLf;
          ++i;
        } else {
          style = LineEnd::Cr;
        }
      }
      if (!styleSeen) {
        out.lineEnd = style;
        styleSeen = true;
      }
      out.lines.push_back(std::move(line));
      line.clear();
      pending = false;
      continue;
    }
    line += c;
    pending = true;
  }
  if (pending) out.lines.push_back(std::move(line));
  return out;
}

std::string JoinTextLines(const std::vector<std::string>& lines, LineEnd lineEnd) {
  const char* end = lineEnd == LineEnd::CrLf ? "\r\n" : lineEnd == LineEnd::Lf ? "\n" : "\r";
  std::string out;
  for (const std::string& l : lines) {
    out += l;
    out += end;
  }
  return out;
}

namespace {

// A text file the door takes from outside is at most this long (a drop file,
// the configuration, the score file); past it the read is "Out of Memory".
constexpr int64_t kMaxTextFileBytes = int64_t{1} << 20;
// How often a wait for a lock held by another process tries again.
constexpr int64_t kLockRetryMs = 100;

// A missing file whose directory is missing too is "path not found".
[[noreturn]] void ThrowOpenFailure(int err, const std::string& path) {
  if (err == ENOENT) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      struct stat st {};
      if (::stat(path.substr(0, slash).c_str(), &st) != 0) ThrowRuntimeError(76, path);
    }
  }
  ThrowErrno(err, path);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

void WriteAllFd(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, path);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// A door path on its way to a system call: first the name as written (its
// directories matched), which is the file whenever that name exists; only where
// nothing has it is the directory searched for the name in another case.
class DoorPath {
 public:
  explicit DoorPath(const std::string& dosPath)
      : dos_(dosPath), real_(DoorPathAsWritten(dosPath)) {}
  const std::string& real() const { return real_; }

  // `call` on the path (a system call's result: negative with errno when it
  // failed), again on the other case's name when the first found nothing.
  template <typename Call>
  auto Try(Call call) {
    auto result = call(real_.c_str());
    if (result >= 0 || errno != ENOENT || matched_) return result;
    matched_ = true;
    std::string other = ResolveDosPath(dos_);
    if (other == real_) {
      errno = ENOENT;
      return result;
    }
    real_ = std::move(other);
    return call(real_.c_str());
  }

 private:
  std::string dos_;
  std::string real_;
  bool matched_ = false;  // the directory was searched: real_ is the match
};

// Opens a file to read it. Without waiting: a FIFO would hold the door until
// someone writes to it. Only a regular file is a file here (a device or a FIFO
// is "File not found", as the drop-file check has it); a directory is 75.
// `size` is the file's size when it was opened.
Fd OpenRegularForReading(DoorPath& path, int64_t& size) {
  Fd fd(path.Try([](const char* p) { return ::open(p, O_RDONLY | O_CLOEXEC | O_NONBLOCK); }));
  const std::string& real = path.real();
  if (fd.get() < 0) ThrowOpenFailure(errno, real);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) ThrowErrno(errno, real);
  if (S_ISDIR(st.st_mode)) ThrowRuntimeError(75, real);
  if (!S_ISREG(st.st_mode)) ThrowRuntimeError(53, real + " is not a regular file");
  size = st.st_size;
  return Fd(fd.release());
}

// Twelve letters and digits no other user can guess. The kernel's random bytes
// are fetched for many names at once, each byte used for one name only.
std::string UnguessableSuffix() {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr size_t kLength = 12;
  thread_local unsigned char pool[kLength * 32];
  thread_local size_t used = sizeof pool;
  if (used == sizeof pool) {
    size_t got = 0;
    while (got < sizeof pool) {
      ssize_t n = ::getrandom(pool + got, sizeof pool - got, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowErrno(errno, "getrandom");
      }
      got += static_cast<size_t>(n);
    }
    used = 0;
  }
  std::string out;
  for (size_t i = 0; i < kLength; ++i) out += kAlphabet[pool[used + i] % (sizeof kAlphabet - 1)];
  std::memset(pool + used, 0, kLength);
  used += kLength;
  return out;
}

struct PathParts {
  std::string directory;  // "." for a bare name
  std::string name;
};

PathParts SplitPath(const std::string& real) {
  size_t slash = real.rfind('/');
  if (slash == std::string::npos) return {".", real};
  return {slash == 0 ? "/" : real.substr(0, slash), real.substr(slash + 1)};
}

// The new contents of a file being replaced, written where no other user can
// aim it: a file without a name (O_TMPFILE) that gets one only when it is
// complete, or where the file system has no such files, a new file under an
// unguessable name created exclusively. A name is never followed as a link.
class NewVersion {
 public:
  NewVersion(const PathParts& at, mode_t mode) : at_(at) {
    fd_ = ::open(at.directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd_ >= 0) return;
    if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOENT ||
        errno == ENOTDIR) {
      error_ = errno;
      return;
    }
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
      std::string name = TemporaryName();
      fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd_ >= 0) {
        named_ = name;
      } else if (errno != EEXIST) {
        break;
      }
    }
    if (fd_ < 0) error_ = errno;
  }
  ~NewVersion() {
    if (fd_ >= 0) ::close(fd_);
    if (!named_.empty()) ::unlink(named_.c_str());
  }
  NewVersion(const NewVersion&) = delete;
  NewVersion& operator=(const NewVersion&) = delete;

  int fd() const { return fd_; }
  // errno of the failed creation, 0 when the file is there.
  int error() const { return error_; }

  // Puts the finished file in place of `target`; errno on failure, else 0.
  int MoveOver(const std::string& target) {
    if (::fsync(fd_) != 0) return errno;
    if (named_.empty() && !LinkUnderTemporaryName()) return errno;
    int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) return errno;
    if (::rename(named_.c_str(), target.c_str()) != 0) return errno;
    named_.clear();
    return 0;
  }

 private:
  std::string TemporaryName() const {
    std::string dir = at_.directory == "/" ? "" : at_.directory;
    return dir + "/." + at_.name + "." + UnguessableSuffix();
  }

  // linkat never follows or replaces an existing name; the moment between it
  // and the rename is the only one in which a killed door leaves a file behind.
  bool LinkUnderTemporaryName() {
    std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 16; ++attempt) {
      std::string name = TemporaryName();
      int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno == ENOENT)  // no /proc: by the descriptor itself
        linked = ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
      if (linked == 0) {
        named_ = name;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  PathParts at_;
  int fd_ = -1;
  int error_ = 0;
  std::string named_;  // the name the new file has while it has one
};

// A directory the door may not write in (or a rename it may not make there):
// the file is rewritten in place, as the door always did.
bool RenameRefused(int err) {
  return err == EACCES || err == EPERM;
}

void RewriteInPlace(const std::string& real, std::string_view bytes) {
  Fd fd(::open(real.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) ThrowOpenFailure(errno, real);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) ThrowErrno(errno, real);
  if (!S_ISREG(st.st_mode)) ThrowRuntimeError(75, real + " is not a regular file");
  WriteAllFd(fd.get(), bytes, real);
  if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) ThrowErrno(errno, real);
  if (::fsync(fd.get()) != 0) ThrowErrno(errno, real);
}

class LockHeld : public FileLock {
 public:
  explicit LockHeld(int fd) : fd_(fd) {}
  ~LockHeld() override {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  LockHeld(const LockHeld&) = delete;
  LockHeld& operator=(const LockHeld&) = delete;

 private:
  int fd_;
};

class RealFileSystem : public FileSystem {
 public:
  bool Exists(const std::string& path) override {
    struct stat st {};
    DoorPath at(path);
    return at.Try([&](const char* p) { return ::stat(p, &st); }) == 0 && S_ISREG(st.st_mode);
  }

  std::string ReadAll(const std::string& path) override {
    DoorPath at(path);
    int64_t size = 0;
    Fd fd = OpenRegularForReading(at, size);
    const std::string& real = at.real();
    std::string out;
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowErrno(errno, real);
      }
      if (n == 0) break;
      out.append(buf, static_cast<size_t>(n));
      if (static_cast<int64_t>(out.size()) > kMaxTextFileBytes)
        ThrowRuntimeError(7, real + " is larger than 1 MiB");
      // A read short of the buffer that brought the whole size the file had
      // when opened is its end: asking again would only be told so.
      if (static_cast<size_t>(n) < sizeof buf && static_cast<int64_t>(out.size()) == size) break;
    }
    return out;
  }

  std::string ReadAt(const std::string& path, int64_t offset, size_t length) override {
    DoorPath at(path);
    int64_t size = 0;
    Fd fd = OpenRegularForReading(at, size);
    const std::string& real = at.real();
    std::string out(length, '\0');
    size_t got = 0;
    while (got < length) {
      ssize_t n =
          ::pread(fd.get(), out.data() + got, length - got, offset + static_cast<int64_t>(got));
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowErrno(errno, real);
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    out.resize(got);
    return out;
  }

  int64_t Size(const std::string& path) override {
    DoorPath at(path);
    struct stat st {};
    if (at.Try([&](const char* p) { return ::stat(p, &st); }) != 0)
      ThrowOpenFailure(errno, at.real());
    return st.st_size;
  }

  void Replace(const std::string& path, std::string_view bytes) override {
    DoorPath at(path);
    struct stat old {};
    bool existed = at.Try([&](const char* p) { return ::stat(p, &old); }) == 0;
    const std::string real = at.real();
    if (existed && S_ISDIR(old.st_mode)) ThrowRuntimeError(75, real);
    NewVersion next(SplitPath(real), existed ? old.st_mode & 07777 : 0644);
    if (next.fd() < 0) {
      if (existed && RenameRefused(next.error())) return RewriteInPlace(real, bytes);
      ThrowOpenFailure(next.error(), real);
    }
    if (existed) KeepOwnerAndMode(next.fd(), old);
    WriteAllFd(next.fd(), bytes, real);
    int err = next.MoveOver(real);
    if (err == 0) return;
    if (existed && RenameRefused(err)) return RewriteInPlace(real, bytes);
    ThrowErrno(err, real);
  }

  void Append(const std::string& path, std::string_view bytes) override {
    DoorPath at(path);
    // Without waiting: a FIFO planted at the name would hold the door.
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int opened = at.Try([](const char* p) { return ::open(p, kFlags); });
    const std::string& real = at.real();
    if (opened < 0 && errno == ENOENT) opened = ::open(real.c_str(), kFlags | O_CREAT, 0644);
    Fd fd(opened);
    if (fd.get() < 0) ThrowOpenFailure(errno, real);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) ThrowErrno(errno, real);
    if (!S_ISREG(st.st_mode)) ThrowRuntimeError(75, real + " is not a regular file");
    WriteAllFd(fd.get(), bytes, real);
  }

  void WriteAt(const std::string& path, int64_t offset, std::string_view bytes) override {
    DoorPath at(path);
    Fd fd(at.Try([](const char* p) { return ::open(p, O_WRONLY | O_CLOEXEC); }));
    const std::string& real = at.real();
    if (fd.get() < 0) ThrowOpenFailure(errno, real);
    while (!bytes.empty()) {
      ssize_t n = ::pwrite(fd.get(), bytes.data(), bytes.size(), offset);
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowErrno(errno, real);
      }
      bytes.remove_prefix(static_cast<size_t>(n));
      offset += n;
    }
    if (::fsync(fd.get()) != 0) ThrowErrno(errno, real);
  }

  void Remove(const std::string& path) override {
    DoorPath at(path);
    if (at.Try([](const char* p) { return ::unlink(p); }) != 0) ThrowOpenFailure(errno, at.real());
  }

  std::unique_ptr<FileLock> LockExclusive(const std::string& path,
                                          const LockOptions& options) override {
    // Only those who may write the file the lock guards may open the lock: a
    // lock that anyone can read, anyone can hold.
    mode_t mode = 0600;
    struct stat guarded {};
    if (!options.modeOf.empty() &&
        DoorPath(options.modeOf).Try([&](const char* p) { return ::stat(p, &guarded); }) == 0) {
      mode = 0;
      for (mode_t write : {S_IWUSR, S_IWGRP, S_IWOTH})
        if ((guarded.st_mode & write) != 0) mode |= write | (write << 1);
      if (mode == 0) mode = 0600;
    }
    DoorPath at(path);
    constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int opened = at.Try([](const char* p) { return ::open(p, kFlags); });
    const std::string& real = at.real();
    if (opened < 0 && errno == ENOENT) opened = ::open(real.c_str(), kFlags | O_CREAT, mode);
    Fd fd(opened);
    if (fd.get() < 0) ThrowOpenFailure(errno, real);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) ThrowErrno(errno, real);
    if (!S_ISREG(st.st_mode)) ThrowRuntimeError(75, real + " is not a regular file");
    // Exactly those, where the lock is ours: the umask would leave read access to
    // a group that may not write, and an older door made it 0644.
    if ((st.st_mode & 0777) != mode && st.st_uid == ::geteuid()) ::fchmod(fd.get(), mode);
    // Real time, whatever the door's clock: the other holder lives in it.
    const int64_t until = MonotonicMs() + options.limitMs;
    for (;;) {
      if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
        return std::make_unique<LockHeld>(fd.release());
      if (errno != EWOULDBLOCK && errno != EINTR) ThrowErrno(errno, real);
      if (options.stop && options.stop()) return nullptr;
      const int64_t left = until - MonotonicMs();
      if (left <= 0)
        throw RuntimeError{70, 0, real, SplitPath(real).name + " held by another process"};
      // A signal cuts the sleep short, and stop() sees it at once.
      const int64_t stepMs = std::min(left, kLockRetryMs);
      if (options.pause) {
        options.pause(stepMs);
      } else {
        timespec step{0, static_cast<long>(stepMs * 1000000)};
        ::nanosleep(&step, nullptr);
      }
    }
  }

 private:
  // The new file stands in for the old one: the BBS's user keeps it (as root the
  // door can give it back; otherwise the group where it may) and its mode.
  static void KeepOwnerAndMode(int fd, const struct stat& old) {
    // Mostly the new file has them already (the door's user owns the old one).
    struct stat made {};
    if (::fstat(fd, &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid &&
        (made.st_mode & 07777) == (old.st_mode & 07777))
      return;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Neither is ours to give: the file stays the door's user's, as a new one would.
    }
    ::fchmod(fd, old.st_mode & 07777);  // after fchown, which may clear set-id bits
  }
};

}  // namespace

std::unique_ptr<FileSystem> MakeRealFileSystem() {
  return std::make_unique<RealFileSystem>();
}

TextLines ReadTextFile(const std::string& path) {
  return SplitTextLines(Os().files().ReadAll(path));
}

bool ReadIfThere(const std::string& path, std::string& bytes) {
  try {
    bytes = Os().files().ReadAll(path);
    return true;
  } catch (const RuntimeError& e) {
    if (e.errorNumber != 53 && e.errorNumber != 75) throw;
    return false;
  }
}

std::string ReadProblem(const std::string& path, bool sizeCounts) {
  const std::string real = ResolveDosPath(path);
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0) {
    if (errno == EACCES) return "may not be reached by this user (permission on a directory)";
    return "is not there";
  }
  if (S_ISDIR(st.st_mode)) return "is a directory, not a file";
  if (S_ISFIFO(st.st_mode)) return "is a FIFO, not a regular file";
  if (!S_ISREG(st.st_mode)) return "is a device, not a regular file";
  if (sizeCounts && st.st_size > kMaxTextFileBytes)
    return "is larger than 1 MiB (" + std::to_string(st.st_size) + " bytes)";
  int fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) return "may not be read by this user (permission)";
    return std::string("cannot be opened: ") + std::strerror(errno);
  }
  ::close(fd);
  return "";
}

bool DirectoryWritable(const std::string& path) {
  return ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::vector<std::string> ListDirectory(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) ThrowOpenFailure(errno, path);
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool EntryExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool CreateExclusive(const std::string& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (fd.get() < 0) {
    if (errno == EEXIST) return false;
    ThrowOpenFailure(errno, path);
  }
  WriteAllFd(fd.get(), bytes, path);
  return true;
}

std::string ReadNoFollow(const std::string& path, int64_t limit) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (fd.get() < 0) {
    if (errno == ELOOP) ThrowRuntimeError(75, path + " is a symbolic link");
    ThrowOpenFailure(errno, path);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) ThrowErrno(errno, path);
  if (!S_ISREG(st.st_mode)) ThrowRuntimeError(75, path + " is not a regular file");
  if (st.st_size > limit) ThrowRuntimeError(7, path + " is too large");
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, path);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (static_cast<int64_t>(out.size()) > limit) ThrowRuntimeError(7, path + " is too large");
  }
  return out;
}

void ReplaceAll(const std::vector<std::pair<std::string, std::string>>& files) {
  struct Staged {
    std::string temporary, target;
  };
  std::vector<Staged> staged;
  auto discard = [&] {
    for (const Staged& s : staged) ::unlink(s.temporary.c_str());
  };
  std::vector<std::string> directories;
  try {
    for (const auto& [target, bytes] : files) {
      PathParts at = SplitPath(target);
      std::string dir = at.directory == "/" ? "" : at.directory;
      std::string temporary = dir + "/." + at.name + "." + UnguessableSuffix();
      Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
      if (fd.get() < 0) ThrowOpenFailure(errno, target);
      staged.push_back({temporary, target});
      WriteAllFd(fd.get(), bytes, target);
      if (std::find(directories.begin(), directories.end(), at.directory) == directories.end())
        directories.push_back(at.directory);
    }
    for (const std::string& dir : directories) {
      Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (fd.get() < 0 || ::syncfs(fd.get()) != 0) ThrowErrno(errno, dir);
    }
  } catch (const RuntimeError&) {
    discard();
    throw;
  }
  for (size_t i = 0; i < staged.size(); ++i) {
    if (::rename(staged[i].temporary.c_str(), staged[i].target.c_str()) != 0) {
      int err = errno;
      staged.erase(staged.begin(), staged.begin() + static_cast<long>(i));
      discard();
      ThrowErrno(err, staged.front().target);
    }
  }
}

void RenameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) ThrowOpenFailure(errno, from);
}

void MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0775) != 0 && errno != EEXIST) ThrowOpenFailure(errno, path);
}

std::string AbsolutePath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return "";
  std::string out = resolved;
  std::free(resolved);
  return out;
}
