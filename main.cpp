// Divquest: build the real platform, run the game, return its exit code; or, with
// --attach, join the sysop's terminal to a headless door's local screen (without
// a socket name: the one door of this directory, or a list of them).
#include <cstdio>
#include <string_view>

#include "game/game.h"
#include "platform/attach_client.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--attach") {
    if (argc <= 3) return RunAttachClient(argc == 3 ? argv[2] : "", 0, 1);
    std::fputs("usage: dvquest --attach [socket]\n", stderr);
    return 2;
  }
  LinuxPlatform platform(argc, argv);
  return platform.Run([] { RunGame(); });
}
