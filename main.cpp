// Divquest: build the real platform, run the game, return its exit code.
#include "game/game.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv) {
  LinuxPlatform platform(argc, argv);
  return platform.Run([] { RunGame(); });
}
