/*
 * Deals with the command lines that end before the door starts: help, version and misspelt
 * options. main calls RunShellOption before it installs signal handlers or builds a platform, so
 * the code here uses nothing but the arguments and standard output or error. A number returned is
 * the exit code of the whole run; an empty result lets the start go on. Known options are only let
 * through here, and their values and order are left to the code that carries them out.
 */
#include "options.h"

#include <cstdio>
#include <string_view>

namespace {

// Printed exactly as it stands, line breaks and spaces included; the text starts right after the
// parenthesis so that no blank line comes first. Nothing ties it to kKnown, so a new option has to
// be entered in both.
constexpr std::string_view kHelp =
    R"(Usage: dvquest CONFIG [FD] [--dropfile=PATH]      play one call as a BBS door
       dvquest LOCAL                              a game at this terminal
       dvquest --check CONFIG [--dropfile=PATH]   say what a start would do
       dvquest --attach [SOCKET]                  watch a headless door
       dvquest --league-import [--from ADDR] [--secure 0|1] [FILE...]
                                    take the league's files binkd received
       dvquest --league-status      the league's boards and its refusals
       dvquest --help | --version

  CONFIG           the configuration file: the drop file's path, the BBS's
                   name, the sysop's first and last name, then YES to show
                   the answer key on the sysop's screen (see the examples)
  FD               the caller's line is standard input and output: a pty, or
                   a socket from the BBS, inetd or systemd (telnet is spoken
                   there); without FD the door opens the drop file's COM port
  LOCAL            a game at this terminal, no configuration, no drop file
  --dropfile=PATH  the drop file, in place of the configuration's first line
  --check          reads the configuration and the drop file as a start
                   would, changes nothing, says what the door would do
  --attach SOCKET  the sysop's terminal on a headless door's local screen
                   (Ctrl-] detaches); without SOCKET the one door running
                   in this directory, or a list of them
  --league-import  in the door's directory, for binkd's exec line: checks
                   each league file (without FILE: every one in the secure
                   inbound), keeps the latest of each board, removes it;
                   --from the session's address, --secure 1 when it had a
                   password
  --league-status  the boards heard from, the silent ones, the refusals

Files (the door runs in its own directory, the current one):
  CONFIG, drop file     where the command line and the configuration say;
                        the drop file is written back at the end of the call
  Dvquest.BUL           the score file, in the current directory
  Dvquest.BLT, DvquestG.BLT
                        the plain and colour top-ten bulletins, beside it
                        unless its first line names another place
  LINTEL.ERR            the error log, in the current directory
  dvquest-league.conf   the league file (none: no league); its state is kept
                        in dvquest-league/, the league bulletins in
                        LEAGUE.BLT and LEAGUEG.BLT beside the board's own
  dvquest-node<N>.sock  the attach socket of node N while its door runs
  /usr/share/doc/dvquest/examples
                        a commented configuration, systemd units, an inetd
                        line (under /usr/local when installed from source)

Example, as a BBS on a pty starts it for node 1:
  cd /var/games/dvquest && exec dvquest /var/games/dvquest/dvquest.cfg FD

The manual page dvquest(6) tells more.
)";

// The compiler joins the three pieces, so DVQUEST_VERSION must be a macro that expands to a string
// literal.
constexpr std::string_view kVersion = "Divquest " DVQUEST_VERSION "\n";

// Options the program knows (one that ends in "=" takes its value joined to it); any
// other word that starts with "--" is a mistake the sysop should hear of at once,
// not a configuration file the door fails to open.
constexpr std::string_view kKnown[] = {"--attach",        "--check",         "--dropfile",
                                       "--dropfile=",     "--league-import", "--league-status",
                                       "--from",          "--secure"};

// An entry without "=" must match the whole word, one with it only the beginning. So
// "--dropfile=door.sys" is known through "--dropfile=", while "--dropfiles" and "--check=1" match
// nothing. "--dropfile=" with no value is known as well.
bool Known(std::string_view word) {
  for (std::string_view option : kKnown) {
    if (word == option || (option.ends_with('=') && word.starts_with(option))) return true;
  }
  return false;
}

// Writes by length and not as a format, so a percent sign in the text would need no doubling and
// no ending null is relied on.
void Print(std::string_view text, std::FILE* to) {
  std::fwrite(text.data(), 1, text.size(), to);
}

}  // namespace

// Goes over the words twice, so that a request for help or the version wins wherever it stands:
// "--bogus --help" prints the help and returns 0, though "--bogus" alone returns 2. If both are
// asked for, the first one is answered.
std::optional<int> RunShellOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--help") {
      Print(kHelp, stdout);
      return 0;
    }
    if (word == "--version") {
      Print(kVersion, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // Words without two leading dashes, such as a path, FD or LOCAL, are left to the later code.
    // Position does not count: "--from" on its own passes here. A bare "--" is refused as unknown.
    if (!word.starts_with("--") || Known(word)) continue;
    std::fprintf(stderr, "dvquest: unknown option %s\nTry 'dvquest --help' for the command line.\n",
                 argv[i]);
    // The same code that main.cpp returns for its own usage errors.
    return 2;
  }
  return std::nullopt;
}
