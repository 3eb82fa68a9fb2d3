/*
 * Decides which backend drives the caller's line and whether telnet is spoken on it. OpenRealLine
 * first looks for a descriptor handed over in the door's state, then for a serial port, and
 * otherwise takes the given pair of descriptors. A handed-over descriptor must pass
 * HandedLineProblem before a backend is built on it, and that check uses the list
 * NoteInheritedDescriptors made, if it has run. The DVQUEST_TELNET setting is asked before the
 * socket itself wherever telnet is in question.
 */
#include "serial/line_select.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sysop_notice.h"
#include "records/door_state.h"
#include "serial/stdio_line.h"
#include "serial/telnet_line.h"
#include "serial/tty_line.h"

namespace {

// getsockname fails on a pipe or a pty, so those give false without a separate test. The family
// rules out Unix sockets, and the type rules out datagram sockets on IP.
bool IsTcpSocket(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  if (address.ss_family != AF_INET && address.ss_family != AF_INET6) return false;
  int type = 0;
  socklen_t typeLength = sizeof type;
  return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM;
}

// Gives nullopt both when the variable is unset and when its word is unknown, so callers fall back
// to judging the socket. White space is dropped and case folded: " OFF " becomes "off" and gives
// false.
std::optional<bool> TelnetSetting() {
  std::optional<std::string> value = Os().GetEnv("DVQUEST_TELNET");
  if (!value) return std::nullopt;
  std::string word;
  for (char c : *value) {
    if (!std::isspace(static_cast<unsigned char>(c))) {
      word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  if (word == "1" || word == "on") return true;
  if (word == "0" || word == "off" || word == "raw") return false;
  return std::nullopt;
}

// What a descriptor is, for a sysop reading why it cannot be the caller's line.
std::string WhatItIs(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "cannot be examined";
  // Asked before the character device test below, which a terminal would pass as well.
  if (::isatty(fd)) return "a terminal";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISREG(st.st_mode)) return "a regular file";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISCHR(st.st_mode)) return "a device that is no terminal";
  return "neither a terminal nor a socket";
}

// The order sets which reason is reported. A listening socket has no peer either, so it has to be
// recognised before getpeername, or it would be described as having no caller connected.
std::string SocketProblem(int fd) {
  int value = 0;
  socklen_t length = sizeof value;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &length) != 0 || value != SOCK_STREAM)
    return "is a socket, but not a stream socket";
  // getsockopt writes the size it used back into `length`, so it is set again before each call.
  length = sizeof value;
  if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &value, &length) == 0 && value != 0)
    return "is a listening socket, not a caller's connection";
  sockaddr_storage peer{};
  length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
    return "is a socket with no caller connected";
  return "";
}

// The descriptors open at start, when they were noted; a handle is otherwise
// judged as it is now.
bool noted = false;
std::vector<int> inherited;  // ascending

bool Inherited(int fd) {
  // The search needs the ascending order that NoteInheritedDescriptors leaves behind.
  if (noted) return std::binary_search(inherited.begin(), inherited.end(), fd);
  return ::fcntl(fd, F_GETFD) != -1;
}

// The open descriptors as the process's own listing names them; false when
// there is no /proc to ask.
bool ListOpenDescriptors(std::vector<int>& fds) {
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return false;
  // The listing shows the descriptor it is read through. That one is closed again below, so noting
  // it would let a later file with the same number pass as inherited.
  const int own = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    char* end = nullptr;
    long fd = std::strtol(entry->d_name, &end, 10);
    // "." and ".." hold no digits, so strtol leaves `end` at the start of the name and they are
    // skipped.
    if (end != entry->d_name && *end == '\0' && fd != own) fds.push_back(static_cast<int>(fd));
  }
  ::closedir(listing);
  return true;
}

}  // namespace

void NoteInheritedDescriptors() {
  inherited.clear();
  if (!ListOpenDescriptors(inherited)) {
    // Without /proc: one question per number, up to the limit a BBS hands over.
    constexpr int kMost = 1024;
    for (int fd = 0; fd < kMost; ++fd)
      if (::fcntl(fd, F_GETFD) != -1) inherited.push_back(fd);
  }
  std::sort(inherited.begin(), inherited.end());
  noted = true;
}

std::string HandedLineProblem(int fd, HandedKind kind) {
  if (fd < 0) return "is not a descriptor";
  // Both questions are needed: a number noted at the start may have been closed since, and one
  // open now may belong to a file opened later.
  if (!Inherited(fd) || ::fcntl(fd, F_GETFD) == -1) return "is not open";
  std::string what = WhatItIs(fd);
  if (kind == HandedKind::Tty) return what == "a terminal" ? "" : "is " + what + ", not a terminal";
  if (what != "a socket") return "is " + what + ", not a socket";
  return SocketProblem(fd);
}

bool IsLoopbackAddress(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family != AF_INET6) return false;
  const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  // A mapped address keeps its IPv4 part in bytes 12 to 15, so byte 12 is the first octet: 127 in
  // ::ffff:127.0.0.1.
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

// The setting wins, then the peer's address decides. Where no address can be had, the answer is
// telnet; a Unix socket ends up there because `at` stays null for its family.
TelnetChoice HandedSocketTelnet(int fd) {
  if (std::optional<bool> setting = TelnetSetting())
    return {*setting, std::string("DVQUEST_TELNET=") + (*setting ? "1" : "0") + " says so"};
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
    return {true, "its peer is unknown"};
  char text[INET6_ADDRSTRLEN] = "";
  const void* at = nullptr;
  if (peer.ss_family == AF_INET) at = &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr;
  if (peer.ss_family == AF_INET6) at = &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr;
  if (at == nullptr || ::inet_ntop(peer.ss_family, at, text, sizeof text) == nullptr)
    return {true, "it is no loopback TCP connection"};
  if (IsLoopbackAddress(reinterpret_cast<sockaddr*>(&peer)))
    return {false, std::string("its peer ") + text +
                       " is this machine: the BBS relays the caller and speaks telnet itself"};
  return {true, std::string("its peer ") + text + " is another host"};
}

bool SpeaksTelnet(int inFd) {
  return TelnetSetting().value_or(IsTcpSocket(inFd));
}

std::unique_ptr<LineBackend> OpenRealLine(int16_t port, bool fossil, LineDescriptors fds) {
  if (door.lineHandedOver == -1) {
    const int fd = door.lineHandle;
    const HandedKind kind = door.commType == 1 ? HandedKind::Tty : HandedKind::Socket;
    std::string problem = HandedLineProblem(fd, kind);
    // Thrown before NoteCallerLine and before a backend exists, so a refused handle is neither
    // noted nor driven.
    if (!problem.empty()) ThrowRuntimeError(68, "handle " + std::to_string(fd) + " " + problem);
    NoteCallerLine(fd);
    if (kind == HandedKind::Tty) return MakeHandedTtyLine(fd);
    // A socket carries both directions, so the one descriptor serves as input and output.
    return HandedSocketTelnet(fd).telnet ? MakeTelnetLine(fd, fd) : MakeStdioLine(fd, fd);
  }
  if (!fossil) return OpenTtyLine(port);
  return SpeaksTelnet(fds.in) ? MakeTelnetLine(fds.in, fds.out) : MakeStdioLine(fds.in, fds.out);
}
