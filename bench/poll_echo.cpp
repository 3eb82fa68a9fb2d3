// The yardstick for the door's key echo: a plain poll() loop on standard input
// that writes back every byte it reads, until end of file.
#include <poll.h>
#include <unistd.h>

int main() {
  char buffer[256];
  pollfd in{0, POLLIN, 0};
  for (;;) {
    if (::poll(&in, 1, -1) < 0) continue;
    ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n <= 0) return 0;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(1, buffer + done, static_cast<size_t>(n - done));
      if (w <= 0) return 1;
      done += w;
    }
  }
}
