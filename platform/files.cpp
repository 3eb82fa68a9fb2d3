#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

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

}  // namespace

std::string ResolveDosPath(const std::string& dosPath) {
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
    std::string name =
        (component == "." || component == "..") ? component : MatchComponent(dir, component);
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    resolved += name;
  }
  if (resolved.empty()) resolved = ".";
  return resolved;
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
    return ::stat(ResolveDosPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  std::string ReadAll(const std::string& path) override {
    std::string real = ResolveDosPath(path);
    Fd fd(::open(real.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) ThrowOpenFailure(errno, real);
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) ThrowRuntimeError(75, real);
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
    }
    return out;
  }

  std::string ReadAt(const std::string& path, int64_t offset, size_t length) override {
    std::string real = ResolveDosPath(path);
    Fd fd(::open(real.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) ThrowOpenFailure(errno, real);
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
    std::string real = ResolveDosPath(path);
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0) ThrowOpenFailure(errno, real);
    return st.st_size;
  }

  void Replace(const std::string& path, std::string_view bytes) override {
    std::string real = ResolveDosPath(path);
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(real.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) ThrowRuntimeError(75, real);
      mode = st.st_mode & 07777;
    }
    std::string temp = real + ".new" + std::to_string(::getpid());
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (fd.get() < 0) ThrowOpenFailure(errno, real);
    try {
      WriteAllFd(fd.get(), bytes, real);
      if (::fsync(fd.get()) != 0) ThrowErrno(errno, real);
      if (::close(fd.release()) != 0) ThrowErrno(errno, real);
      if (::rename(temp.c_str(), real.c_str()) != 0) ThrowErrno(errno, real);
    } catch (...) {
      ::unlink(temp.c_str());
      throw;
    }
  }

  void Append(const std::string& path, std::string_view bytes) override {
    std::string real = ResolveDosPath(path);
    Fd fd(::open(real.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (fd.get() < 0) ThrowOpenFailure(errno, real);
    WriteAllFd(fd.get(), bytes, real);
  }

  void WriteAt(const std::string& path, int64_t offset, std::string_view bytes) override {
    std::string real = ResolveDosPath(path);
    Fd fd(::open(real.c_str(), O_WRONLY | O_CLOEXEC));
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
    std::string real = ResolveDosPath(path);
    if (::unlink(real.c_str()) != 0) ThrowOpenFailure(errno, real);
  }

  std::unique_ptr<FileLock> LockExclusive(const std::string& path) override {
    std::string real = ResolveDosPath(path);
    int fd = ::open(real.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) ThrowOpenFailure(errno, real);
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        int err = errno;
        ::close(fd);
        ThrowErrno(err, real);
      }
    }
    return std::make_unique<LockHeld>(fd);
  }
};

}  // namespace

std::unique_ptr<FileSystem> MakeRealFileSystem() {
  return std::make_unique<RealFileSystem>();
}

TextLines ReadTextFile(const std::string& path) {
  return SplitTextLines(Os().files().ReadAll(path));
}
