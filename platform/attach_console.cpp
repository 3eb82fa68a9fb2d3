#include "platform/attach_console.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "platform/key_decoder.h"
#include "platform/screen_painter.h"

namespace {

int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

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

// A socket file that nobody answers on any more.
bool Abandoned(const sockaddr_un& addr) {
  struct stat st {};
  if (::lstat(addr.sun_path, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  int r = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  bool refused = r != 0 && errno == ECONNREFUSED;
  ::close(probe);
  return refused;
}

class AttachConsole : public Console {
 public:
  AttachConsole() : decoder_(true), painter_(true) {}
  ~AttachConsole() override { Restore(); }

  // Without a sysop (the usual case) a turn of the input loop asks nothing more.
  std::string ReadKey() override {
    Pump();
    return decoder_.Empty() ? std::string() : decoder_.Next(SteadyMs());
  }
  bool KeyWaiting() override {
    Pump();
    return !decoder_.Empty() && decoder_.KeyReady(SteadyMs());
  }
  int InputFd() const override { return client_; }
  bool KeyTakenIn() override { return !decoder_.Empty() && decoder_.KeyReady(SteadyMs()); }
  int64_t KeyDecisionMs() override {
    return decoder_.Empty() ? -1 : decoder_.DecisionMs(SteadyMs());
  }
  int HeldOutputFd() const override { return sent_ < pending_.size() ? client_ : -1; }
  int64_t HeldOutputMs() override {
    if (client_ < 0 || stalledSinceMs_ < 0) return -1;
    return std::max<int64_t>(0, stalledSinceMs_ + kAttachDropMs - SteadyMs());
  }
  int AttachFd() const override { return listener_; }
  void TakeAttach() override { Accept(); }

  void Present() override {
    if (client_ < 0 || !Flush() || !painter_.Changed(screen_)) return;
    pending_ = painter_.Paint(screen_);
    sent_ = 0;
    Flush();
  }

  void Listen(const std::string& socketPath) override;
  void Restore() override;

 private:
  // Keys only: a new sysop is taken when the wait finds the socket readable.
  void Pump() { ReadClient(); }

  void ReadClient() {
    char buf[512];
    for (int i = 0; i < 16 && client_ >= 0; ++i) {
      ssize_t n = ::recv(client_, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)), SteadyMs());
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return;
      } else {
        Detach();  // keys already read stay for the door
      }
    }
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
      painter_ = ScreenPainter(true);
      painter_.ForgetBells(screen_);
      pending_ = painter_.Paint(screen_);
      sent_ = 0;
      stalledSinceMs_ = -1;
      Flush();
    }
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
        int64_t now = SteadyMs();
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
    if (client_ >= 0) ::close(client_);
    client_ = -1;
    pending_.clear();
    sent_ = 0;
  }

  void CloseListener() {
    if (listener_ < 0) return;
    ::close(listener_);
    listener_ = -1;
    struct stat st {};
    // Only our own socket file: never one another door has put there since.
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) {
      ::unlink(path_.c_str());
    }
  }

  int listener_ = -1;
  int client_ = -1;
  std::string path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::string pending_;  // bytes for the sysop not yet taken by the socket
  size_t sent_ = 0;
  int64_t stalledSinceMs_ = -1;
  bool restored_ = false;
  KeyDecoder decoder_;
  ScreenPainter painter_;
};

void AttachConsole::Listen(const std::string& socketPath) {
  if (restored_) return;
  CloseListener();
  sockaddr_un addr{};
  if (!MakeAddress(socketPath, addr)) return;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  bool bound = BindPrivate(fd, addr);
  if (!bound && errno == EADDRINUSE && Abandoned(addr) && ::unlink(addr.sun_path) == 0) {
    bound = BindPrivate(fd, addr);
  }
  struct stat st {};
  if (!bound || ::listen(fd, 4) != 0 || ::lstat(addr.sun_path, &st) != 0) {
    if (bound) ::unlink(addr.sun_path);
    ::close(fd);
    return;
  }
  listener_ = fd;
  std::error_code ec;
  path_ = std::filesystem::absolute(socketPath, ec).string();  // the door may change directory
  if (ec) path_ = socketPath;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
}

void AttachConsole::Restore() {
  if (restored_) return;
  restored_ = true;
  if (client_ >= 0 && Flush()) {
    pending_ = painter_.LeavingBytes();
    sent_ = 0;
    Flush();
  }
  Detach();
  CloseListener();
}

}  // namespace

std::unique_ptr<Console> MakeAttachConsole() {
  return std::make_unique<AttachConsole>();
}

std::string AttachSocketName(int32_t node) {
  return "dvquest-node" + std::to_string(node) + ".sock";
}
