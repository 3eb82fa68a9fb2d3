// Divquest: build the real platform, wire the caller's real lines into it, run
// the game, return its exit code; or, with --attach, join the sysop's terminal to
// a headless door's local screen (without a socket name: the one door of this
// directory, or a list of them); or, with --check, say what a start would do
// with the configuration and drop file.
#include <cstdio>
#include <string_view>
#include <vector>

#include "door/check.h"
#include "game/game.h"
#include "options.h"
#include "platform/attach_client.h"
#include "platform/linux_platform.h"
#include "serial/line_select.h"
#include "serial/serial_port.h"
#include "serial/stdio_line.h"

int main(int argc, char** argv) {
  // Neither of these two asks the system anything unless it is the whole run.
  if (std::optional<int> code = RunShellOption(argc, argv)) return *code;
  if (argc >= 2 && std::string_view(argv[1]) == "--attach") {  // with signals of its own
    if (argc <= 3) return RunAttachClient(argc == 3 ? argv[2] : "", 0, 1);
    std::fputs("usage: dvquest --attach [socket]\n", stderr);
    return 2;
  }
  // The door's first system calls: the BBS may hang up at once.
  InstallSignalHandlers();
  NoteInheritedDescriptors();  // before the door opens anything of its own
  InstallSignalHandling();
  LineWiring line;
  line.open = [](int16_t port, bool fossil) { return OpenRealLine(port, fossil); };
  line.release = [] {
    ClosePort();
    RestoreStdioTerminals();
  };
  if (argc >= 2 && std::string_view(argv[1]) == "--check") {
    // The words after --check are the command line of the start being checked.
    std::vector<char*> words(argv, argv + argc);
    words.erase(words.begin() + 1);
    LinuxPlatform platform(static_cast<int>(words.size()), words.data(), line, false);
    CheckReport report;
    int code = platform.Run([&] { report = RunCheck(); });
    std::fputs(report.text.c_str(), stdout);
    return code != 0 ? code : report.exitCode;
  }
  LinuxPlatform platform(argc, argv, line);
  return platform.Run([] { RunGame(); });
}
