// Divquest: build the real platform, run the game, return its exit code; or, with
// --attach, join the sysop's terminal to a headless door's local screen.
#include <cstdio>
#include <string_view>

#include "game/game.h"
#include "platform/attach_client.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv) {
  const bool attach = argc >= 2 && std::string_view(argv[1]) == "--attach";
  if (!attach) InstallSignalHandling();  // before anything else: a hang-up may come at once
  if (attach) {
    if (argc == 3) return RunAttachClient(argv[2], 0, 1);
    std::fputs("usage: dvquest --attach <socket>\n", stderr);
    return 2;
  }
  LinuxPlatform platform(argc, argv);
  return platform.Run([] { RunGame(); });
}
