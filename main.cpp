// Divquest: build the real platform, wire the caller's real lines into it, run
// the game, return its exit code; or, with --attach, join the sysop's terminal to
// a headless door's local screen (without a socket name: the one door of this
// directory, or a list of them); or, with --check, say what a start would do
// with the configuration and drop file; or, with --league-import and
// --league-status, the league's work for binkd and the sysop.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "door/check.h"
#include "game/game.h"
#include "league/league.h"
#include "league/league_state.h"
#include "options.h"
#include "platform/attach_client.h"
#include "platform/clock.h"
#include "platform/linux_platform.h"
#include "platform/sysop_notice.h"
#include "serial/line_select.h"
#include "serial/serial_port.h"
#include "serial/stdio_line.h"

namespace {

// `--league-import [--from ADDR] [--secure 0|1] [FILE...]` or `--league-status`,
// in the door's directory (the current one).
int RunLeagueCommand(int argc, char** argv, LineWiring line) {
  const std::string_view verb = argv[1];
  ImportRequest request;
  for (int i = 2; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (verb == "--league-import" && (word == "--from" || word == "--secure") && i + 1 < argc) {
      const std::string_view value = argv[++i];
      if (word == "--from") {
        request.from = value;
        continue;
      }
      if (value == "0" || value == "1") {
        request.secureGiven = true;
        request.secure = value == "1";
        continue;
      }
    } else if (verb == "--league-import" && !word.starts_with("--")) {
      request.files.emplace_back(word);
      continue;
    }
    std::fputs(
        "usage: dvquest --league-import [--from ADDRESS] [--secure 0|1] [FILE...]\n"
        "       dvquest --league-status\n",
        stderr);
    return 2;
  }
  LinuxPlatform platform(argc, argv, line, false);
  ImportReport report;
  int code = platform.Run([&] {
    SetGameNames();
    SetLeagueTeller(TellHeadlessSysop);
    report = verb == "--league-status" ? RunLeagueStatus(UnixSeconds())
                                       : RunLeagueImport(request, UnixSeconds());
  });
  std::fputs(report.text.c_str(), stdout);
  return code != 0 ? code : report.exitCode;
}

}  // namespace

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
  if (argc >= 2 && (std::string_view(argv[1]) == "--league-import" ||
                    std::string_view(argv[1]) == "--league-status"))
    return RunLeagueCommand(argc, argv, line);
  if (argc >= 2 && std::string_view(argv[1]) == "--check") {
    // The words after --check are the command line of the start being checked.
    std::vector<char*> words(argv, argv + argc);
    words.erase(words.begin() + 1);
    LinuxPlatform platform(static_cast<int>(words.size()), words.data(), line, false);
    CheckReport report;
    int code = platform.Run([&] { report = RunCheck(); });
    std::fputs(report.text.c_str(), stdout);
    std::fflush(stdout);
    // Started by a BBS as its door: the sysop reads the report in the system log
    // (and on standard error, where that cannot be the caller's line).
    if (SocketOrTerminal(1)) {
      for (size_t at = 0; at < report.text.size();) {
        size_t end = report.text.find('\n', at);
        if (end == std::string::npos) end = report.text.size();
        TellHeadlessSysop("check: " + report.text.substr(at, end - at));
        at = end + 1;
      }
    }
    return code != 0 ? code : report.exitCode;
  }
  LinuxPlatform platform(argc, argv, line);
  return platform.Run([] { RunGame(); });
}
