/*
 * Checks which devices count as consoles of the system and how a pty is classified under various
 * command lines and settings. Both tests run through tables, and one pty serves all cases of the
 * second.
 */
#include "platform/sysop_terminal.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace {

// Minor 64 lies just past the virtual consoles, so ttyS0 counts only when the active list names
// it. ttyS01 and ttys0 show that neither a prefix nor a different case is enough.
TEST(SysopTerminal, OnlyTheSystemsConsolesAreTheSysops) {
  struct {
    unsigned major, minor;
    const char* name;
    const char* active;
    bool console;
  } cases[] = {
      {4, 1, "tty1", "tty0\n", true},      {4, 63, "tty63", "", true},
      {5, 1, "console", "", true},         {4, 64, "ttyS0", "tty0 ttyS0\n", true},
      {4, 64, "ttyS0", "tty0\n", false},   {4, 65, "ttyS1", "tty0 ttyS0\n", false},
      {136, 2, "", "ttyS0\n", false},      {3, 48, "ttys0", "ttyS0\n", false},
      {4, 64, "ttyS0", "ttyS01\n", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsSystemConsole(c.major, c.minor, c.name, c.active), c.console)
        << c.major << ":" << c.minor << " " << c.name;
}

// LOCAL counts as a word of its own in either case, but not as the value of --dropfile nor as part
// of a path.
TEST(SysopTerminal, APtyIsTheSysopsOnlyByLocalOrTheSetting) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct {
    const char* commandLine;
    const char* setting;
    DoorTerminal terminal;
  } cases[] = {
      {"node1.cfg", nullptr, DoorTerminal::Untrusted},
      {"node1.cfg", "0", DoorTerminal::Untrusted},
      {"node1.cfg", "yes", DoorTerminal::Untrusted},
      {"node1.cfg", "1", DoorTerminal::Sysops},
      {"local", nullptr, DoorTerminal::Sysops},
      {"node1.cfg --dropfile LOCAL", nullptr, DoorTerminal::Untrusted},
      {"/srv/local/node1.cfg", nullptr, DoorTerminal::Untrusted},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClassifyDoorTerminal(c.commandLine, slave, c.setting), c.terminal)
        << c.commandLine << " " << (c.setting != nullptr ? c.setting : "(unset)");
  // Without a terminal there is nothing to trust, so -1 is decided before LOCAL and the setting
  // are looked at.
  EXPECT_EQ(ClassifyDoorTerminal("LOCAL", -1, "1"), DoorTerminal::None);
  ::close(master);
  ::close(slave);
}

}  // namespace
