#include "serial/line_select.h"

#include <sys/socket.h>

#include <cctype>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "serial/stdio_line.h"
#include "serial/telnet_line.h"
#include "serial/tty_line.h"

namespace {

bool IsTcpSocket(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  if (address.ss_family != AF_INET && address.ss_family != AF_INET6) return false;
  int type = 0;
  socklen_t typeLength = sizeof type;
  return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM;
}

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

}  // namespace

bool SpeaksTelnet(int inFd) {
  return TelnetSetting().value_or(IsTcpSocket(inFd));
}

std::unique_ptr<LineBackend> OpenRealLine(int16_t port, bool fossil, LineDescriptors fds) {
  if (!fossil) return OpenTtyLine(port);
  return SpeaksTelnet(fds.in) ? MakeTelnetLine(fds.in, fds.out) : MakeStdioLine(fds.in, fds.out);
}
