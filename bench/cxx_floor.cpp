// The least a door built like ours can cost: a C++ program with the same
// libraries (libstdc++, libtelnet, zlib) that does nothing of its own. It says
// one byte at once, so its start-up can be timed like the door's, then waits for
// end of file, so its memory can be read while it lives.
#include <cstddef>  // libtelnet.h needs size_t
// clang-format off
#include <libtelnet.h>
// clang-format on
#include <poll.h>
#include <unistd.h>
#include <zlib.h>

#include <string>

int main() {
  // Touch each library, so none is dropped at link time or left unloaded.
  static const telnet_telopt_t none[] = {{-1, 0, 0}};
  telnet_t* telnet = telnet_init(
      none, [](telnet_t*, telnet_event_t*, void*) {}, 0, nullptr);
  std::string greeting = std::string(zlibVersion()).substr(0, 0) + "!";
  if (::write(1, greeting.data(), greeting.size()) < 0) return 1;
  char buffer[64];
  pollfd in{0, POLLIN, 0};
  while (::poll(&in, 1, -1) >= 0 && ::read(0, buffer, sizeof buffer) > 0) {
  }
  telnet_free(telnet);
  return 0;
}
