// Divquest: build the real platform, wire the caller's real lines into it, run
// the game, return its exit code; or, with --attach, join the sysop's terminal to
// a headless door's local screen.
#include <cstdio>
#include <string_view>

#include "game/game.h"
#include "options.h"
#include "platform/attach_client.h"
#include "platform/linux_platform.h"
#include "serial/line_select.h"
#include "serial/serial_port.h"
#include "serial/stdio_line.h"

int main(int argc, char** argv) {
  if (std::optional<int> code = RunShellOption(argc, argv)) return *code;
  if (argc >= 2 && std::string_view(argv[1]) == "--attach") {
    if (argc == 3) return RunAttachClient(argv[2], 0, 1);
    std::fputs("usage: dvquest --attach <socket>\n", stderr);
    return 2;
  }
  LineWiring line;
  line.open = [](int16_t port, bool fossil) { return OpenRealLine(port, fossil); };
  line.release = [] {
    ClosePort();
    RestoreStdioTerminals();
  };
  LinuxPlatform platform(argc, argv, line);
  return platform.Run([] { RunGame(); });
}
