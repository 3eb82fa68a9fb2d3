// The options a sysop types at a shell, handled before the door starts: --help,
// --version, and the refusal of an option the program does not know. Every other
// word goes on to the door as it always did (the configuration file first, FD,
// LOCAL, ...).
#pragma once

#include <optional>

// The exit code when the command line was one of these (help and version on
// standard output, 0; an unknown "--" option said on standard error, 2), or
// nothing when the door or the attach client is to run. Touches no file.
std::optional<int> RunShellOption(int argc, char** argv);
