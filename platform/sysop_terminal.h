// Who sits at the door's own terminal. The door cannot know for certain, so it
// trusts its controlling terminal with the local screen, the sysop's keys and
// the shell only when it knows the terminal is the sysop's: LOCAL on the command
// line (the sysop started a game at it), a Linux virtual console or the system
// console (a serial console too), or the setting DVQUEST_SYSOP_TERMINAL=1. A BBS
// that runs doors on a pty makes that pty the door's terminal, and it may be the
// caller's line: such a terminal is left alone and the local screen goes to the
// attach socket, as for a door without a terminal.
#pragma once

#include <string>

enum class DoorTerminal {
  None,         // no controlling terminal (inetd, systemd)
  CallersLine,  // FD, and the terminal is standard input or output
  Sysops,       // trusted: the local screen, the sysop's keys and the shell are there
  Untrusted,    // a terminal that may be a caller's: neither drawn on nor read
};

inline constexpr char kSysopTerminalSetting[] = "DVQUEST_SYSOP_TERMINAL";

// True when the terminal device `major`:`minor`, called `name` by the kernel
// ("tty3", "ttyS0", "pts/4"), is a console of this system: a virtual console
// (major 4, minors 1..63), /dev/console (5:1), or a device named in
// `activeConsoles` (the blank-separated names of /sys/class/tty/console/active).
bool IsSystemConsole(unsigned major, unsigned minor, const std::string& name,
                     const std::string& activeConsoles);

// What the door makes of its controlling terminal, open on `ttyFd` (from
// /dev/tty; -1 when there is none). `commandLine` is the door's, `setting` the
// value of DVQUEST_SYSOP_TERMINAL (only "1" switches it on; nullptr when unset).
DoorTerminal ClassifyDoorTerminal(const std::string& commandLine, int ttyFd, const char* setting);
