#include "platform/attach_console.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/call_log.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/screen_painter.h"
#include "platform/sysop_notice.h"

namespace {

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

// Binds with the file made 0600 from the start: nobody else may ever connect.
bool BindPrivate(int fd, const sockaddr_un& addr) {
  mode_t old = ::umask(0177);
  int r = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  ::umask(old);
  if (r != 0) return false;
  if (::chmod(addr.sun_path, 0600) == 0) return true;
  ::unlink(addr.sun_path);
  return false;
}

// What stands at a socket's path when binding there failed.
struct Holder {
  bool abandoned = false;  // a socket nobody answers on: may be replaced
  bool otherUser = false;
  uid_t uid = 0;
};

Holder WhoHolds(const sockaddr_un& addr) {
  Holder h;
  struct stat st {};
  if (::lstat(addr.sun_path, &st) != 0) return h;
  h.uid = st.st_uid;
  h.otherUser = st.st_uid != ::geteuid();
  if (!S_ISSOCK(st.st_mode)) return h;
  int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (probe < 0) return h;
  if (::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
        peer.uid != ::geteuid()) {
      h.otherUser = true;
      h.uid = peer.uid;
    }
  } else {
    h.abandoned = errno == ECONNREFUSED;
  }
  ::close(probe);
  return h;
}

// The claim on a socket's name: its lock file, held (flock) for as long as the
// door uses the name. Only the holder binds the name or removes what stands
// there, so a second door never takes a socket that a live door has bound but
// is not listening on yet. -1 when another holds it or it cannot be opened. A
// lock is only a claim while the file is still the one at the path: the holder
// removes it when it gives the name up, and a door that locked the file just
// removed tries again with a new one.
int ClaimName(const std::string& socketPath) {
  const std::string lockPath = AttachLockName(socketPath);
  for (int attempt = 0; attempt < 3; ++attempt) {
    mode_t old = ::umask(0177);
    int fd =
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    ::umask(old);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return -1;
    }
    struct stat locked {}, there {};
    if (::fstat(fd, &locked) == 0 && ::lstat(lockPath.c_str(), &there) == 0 &&
        locked.st_dev == there.st_dev && locked.st_ino == there.st_ino)
      return fd;
    ::close(fd);
  }
  return -1;
}

// Who holds a name whose lock another has: the lock file's owner, or what
// stands at the socket's path.
Holder WhoClaims(const std::string& socketPath, const sockaddr_un& addr) {
  Holder h = WhoHolds(addr);
  struct stat st {};
  if (!h.otherUser && ::lstat(AttachLockName(socketPath).c_str(), &st) == 0 &&
      st.st_uid != ::geteuid()) {
    h.otherUser = true;
    h.uid = st.st_uid;
  }
  h.abandoned = false;
  return h;
}

std::string Directory() {
  std::error_code ec;
  std::string here = std::filesystem::current_path(ec).string();
  return ec ? std::string(".") : here;
}

class AttachConsole : public Console {
 public:
  explicit AttachConsole(SysopNotice notice)
      : notice_(notice ? std::move(notice) : SysopNotice(TellHeadlessSysop)),
        decoder_(true),
        painter_(true) {}
  ~AttachConsole() override { Restore(); }

  // Without a sysop (the usual case) a turn of the input loop asks nothing more.
  std::string ReadKey() override {
    Pump();
    return decoder_.Empty() ? std::string() : decoder_.Next(MonotonicMs());
  }
  bool KeyWaiting() override {
    Pump();
    return !decoder_.Empty() && decoder_.KeyReady(MonotonicMs());
  }
  bool Seen() const override { return client_ >= 0; }
  int InputFd() const override { return client_; }
  void TakeInput() override { unread_ = client_ >= 0; }
  bool KeyTakenIn() override { return !decoder_.Empty() && decoder_.KeyReady(MonotonicMs()); }
  int64_t KeyDecisionMs() override {
    return decoder_.Empty() ? -1 : decoder_.DecisionMs(MonotonicMs());
  }
  int HeldOutputFd() const override { return sent_ < pending_.size() ? client_ : -1; }
  int64_t HeldOutputMs() override {
    if (client_ < 0) return -1;
    if (stalledSinceMs_ >= 0)
      return std::max<int64_t>(0, stalledSinceMs_ + kAttachDropMs - MonotonicMs());
    // A change held back to the end of the frame: the wait wakes to draw it.
    if (sent_ >= pending_.size() && painter_.Changed(screen_))
      return std::max<int64_t>(0, nextPaintMs_ - MonotonicMs());
    return -1;
  }
  int AttachFd() const override { return listener_; }
  void TakeAttach() override { Accept(); }

  // At most one send a frame, and none when nothing changed: the painter looks
  // only at the rows written since the last drawing. Turns that come faster
  // (keys typed ahead or pasted) are drawn together when the frame ends.
  void Present() override {
    if (client_ < 0 || !Flush() || !painter_.Changed(screen_)) return;
    if (MonotonicMs() < nextPaintMs_) return;
    Paint();
  }

  void Listen(const std::string& socketPath, const std::string& title) override;
  void Restore() override;

 private:
  // Keys only, and only what the wait saw come: a new sysop is taken when the
  // wait finds the listener readable.
  void Pump() {
    if (unread_) ReadClient();
  }

  void ReadClient() {
    char buf[512];
    bool more = true;  // a full read may leave more behind
    for (int i = 0; i < 16 && more && client_ >= 0; ++i) {
      ssize_t n = ::recv(client_, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)), MonotonicMs());
        more = static_cast<size_t>(n) == sizeof buf;
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        more = false;
      } else {
        Detach();  // keys already read stay for the door
      }
    }
    unread_ = more && client_ >= 0;
  }

  void Accept() {
    if (listener_ < 0) return;
    for (int i = 0; i < 8; ++i) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (client_ >= 0) ReadClient();  // the sysop may have left already
      if (client_ >= 0) {
        ssize_t ignored = ::send(fd, kAttachBusy, sizeof kAttachBusy - 1, MSG_NOSIGNAL);
        (void)ignored;
        ::close(fd);
        continue;
      }
      client_ = fd;
      unread_ = true;  // what the sysop typed before being taken
      painter_ = ScreenPainter(true);
      painter_.ForgetBells(screen_);
      pending_ = greeting_ + painter_.Paint(screen_);
      nextPaintMs_ = MonotonicMs() + kAttachFrameMs;
      sent_ = 0;
      stalledSinceMs_ = -1;
      TellSysopPresence(SysopPresence::Attached);
      Flush();
    }
  }

  void Paint() {
    nextPaintMs_ = MonotonicMs() + kAttachFrameMs;
    pending_ = painter_.Paint(screen_);
    sent_ = 0;
    Flush();
  }

  // Sends what the socket takes now; true when nothing is left to send.
  bool Flush() {
    while (client_ >= 0 && sent_ < pending_.size()) {
      ssize_t n = ::send(client_, pending_.data() + sent_, pending_.size() - sent_,
                         MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        sent_ += static_cast<size_t>(n);
        stalledSinceMs_ = -1;
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        int64_t now = MonotonicMs();
        if (stalledSinceMs_ < 0) stalledSinceMs_ = now;
        if (now - stalledSinceMs_ >= kAttachDropMs) Detach();
        return false;
      } else {
        Detach();
        return false;
      }
    }
    return client_ >= 0;
  }

  void Detach() {
    pending_.clear();
    sent_ = 0;
    unread_ = false;
    if (client_ < 0) return;
    ::close(client_);
    client_ = -1;
    TellSysopPresence(SysopPresence::Detached);
  }

  enum class Bound { Listening, Taken, Failed };
  Bound ListenAt(const std::string& socketPath, Holder& holder);

  void CloseListener() {
    if (listener_ < 0) return;
    ::close(listener_);
    listener_ = -1;
    struct stat st {};
    // Only our own socket file: never one another door has put there since.
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) {
      ::unlink(path_.c_str());
    }
    if (claim_ >= 0) {
      // Removed while still locked, so no door is left holding a stale claim.
      ::unlink(AttachLockName(path_).c_str());
      ::close(claim_);  // the name is free for the next door
    }
    claim_ = -1;
  }

  SysopNotice notice_;
  std::string greeting_;  // the title, sent to each sysop before the screen
  int listener_ = -1;
  int claim_ = -1;  // the lock file of the name listened on
  int client_ = -1;
  std::string path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::string pending_;  // bytes for the sysop not yet taken by the socket
  size_t sent_ = 0;
  bool unread_ = false;  // the sysop's socket may hold bytes not read yet
  int64_t stalledSinceMs_ = -1;
  int64_t nextPaintMs_ = 0;  // the frame's end: no drawing before it
  bool restored_ = false;
  KeyDecoder decoder_;
  ScreenPainter painter_;
};

AttachConsole::Bound AttachConsole::ListenAt(const std::string& socketPath, Holder& holder) {
  sockaddr_un addr{};
  if (!MakeAddress(socketPath, addr)) return Bound::Failed;
  int claim = ClaimName(socketPath);
  if (claim < 0) {
    holder = WhoClaims(socketPath, addr);
    return Bound::Taken;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    ::close(claim);
    return Bound::Failed;
  }
  bool bound = BindPrivate(fd, addr);
  if (!bound && errno == EADDRINUSE) {
    // The name is ours: a socket there that refuses is a dead door's (or of a
    // program that keeps no claim); one that answers is left alone.
    holder = WhoHolds(addr);
    bound = holder.abandoned && ::unlink(addr.sun_path) == 0 && BindPrivate(fd, addr);
    if (!bound) {
      ::close(fd);
      ::close(claim);
      return Bound::Taken;
    }
  }
  struct stat st {};
  if (!bound || ::listen(fd, 4) != 0 || ::lstat(addr.sun_path, &st) != 0) {
    if (bound) ::unlink(addr.sun_path);
    ::close(fd);
    ::close(claim);
    return Bound::Failed;
  }
  listener_ = fd;
  claim_ = claim;
  std::error_code ec;
  path_ = std::filesystem::absolute(socketPath, ec).string();  // the door may change directory
  if (ec) path_ = socketPath;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  return Bound::Listening;
}

void AttachConsole::Listen(const std::string& socketPath, const std::string& title) {
  if (restored_) return;
  CloseListener();
  greeting_ = "\x1b]2;" + title + "\a";
  std::string othersName;  // the first name another user holds
  uid_t othersUid = 0;
  for (int choice = 1; choice <= kAttachNames; ++choice) {
    std::string name = AttachSocketChoice(socketPath, choice);
    Holder holder;
    Bound bound = ListenAt(name, holder);
    if (bound == Bound::Failed) return;
    if (bound == Bound::Taken && holder.otherUser && othersName.empty()) {
      othersName = name;
      othersUid = holder.uid;
    }
    if (bound != Bound::Listening) continue;
    if (!othersName.empty()) {
      std::string line = "the attach socket " + othersName;
      line += " in " + Directory();
      line += " is held by another user (uid " + std::to_string(othersUid);
      line += "); this door's local screen is on " + name;
      line += " instead: dvquest --attach " + name;
      notice_(line);
    }
    return;
  }
  notice_("no free attach socket name in " + Directory() + " (" + socketPath + " and " +
          std::to_string(kAttachNames - 1) +
          " more are taken): the local screen is not offered; remove stale dvquest-node*.sock "
          "files");
}

void AttachConsole::Restore() {
  if (restored_) return;
  restored_ = true;
  if (client_ >= 0 && Flush() && painter_.Changed(screen_)) Paint();  // what the frame held
  if (client_ >= 0 && Flush()) {
    pending_ = painter_.LeavingBytes();
    sent_ = 0;
    Flush();
  }
  Detach();
  CloseListener();
}

}  // namespace

std::unique_ptr<Console> MakeAttachConsole(SysopNotice notice) {
  return std::make_unique<AttachConsole>(std::move(notice));
}

std::string AttachSocketName(int32_t node) {
  return "dvquest-node" + std::to_string(node) + ".sock";
}

namespace {

// Decimal digits only, as a node number (0 .. 2^31-1); -1 for anything else.
int64_t NodeNumber(const std::string& digits) {
  if (digits.empty() || digits.size() > 10 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  int64_t value = std::stoll(digits);
  return value <= INT32_MAX ? value : -1;
}

}  // namespace

std::string AttachLockName(const std::string& socketPath) {
  return socketPath + ".lock";
}

std::string AttachSocketChoice(const std::string& socketPath, int choice) {
  if (choice <= 1) return socketPath;
  const std::string ending = ".sock";
  bool ends = socketPath.size() >= ending.size() &&
              socketPath.compare(socketPath.size() - ending.size(), ending.size(), ending) == 0;
  std::string stem = ends ? socketPath.substr(0, socketPath.size() - ending.size()) : socketPath;
  return stem + "-" + std::to_string(choice) + ending;
}

int32_t AttachSocketNode(const std::string& fileName) {
  const std::string head = "dvquest-node", ending = ".sock";
  if (fileName.size() <= head.size() + ending.size() || fileName.rfind(head, 0) != 0 ||
      fileName.compare(fileName.size() - ending.size(), ending.size(), ending) != 0)
    return -1;
  // "<node>" or "<node>-<choice>", the choice 2 or more.
  std::string middle = fileName.substr(head.size(), fileName.size() - head.size() - ending.size());
  size_t dash = middle.find('-');
  if (dash != std::string::npos && NodeNumber(middle.substr(dash + 1)) < 2) return -1;
  return static_cast<int32_t>(NodeNumber(middle.substr(0, dash)));
}

namespace {
constexpr char kTitleHead[] = "Divquest node ";
}  // namespace

std::string AttachTitle(int32_t node, const std::string& callerName) {
  return kTitleHead + std::to_string(node) + ": " + Cp437ToUtf8(callerName);
}

bool ParseAttachTitle(const std::string& title, int32_t& node, std::string& callerName) {
  const std::string head = kTitleHead;
  if (title.rfind(head, 0) != 0) return false;
  size_t colon = title.find(": ", head.size());
  if (colon == std::string::npos) return false;
  int64_t value = NodeNumber(title.substr(head.size(), colon - head.size()));
  if (value < 0) return false;
  node = static_cast<int32_t>(value);
  callerName = title.substr(colon + 2);
  return true;
}
