/*
 * Starts LinuxPlatform in a forked child whose controlling terminal is a fresh pty, then judges
 * from the other end whether the local screen was written there and from the exit code whether the
 * pty was in raw mode. A second test checks the whole-word search on command lines.
 */
#include "platform/linux_platform.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"

namespace {

// The door started with a pty as its controlling terminal and as its standard
// input and output, as a BBS starts it: the local screen reaches that pty only
// when the pty is not the caller's line.
TEST(LinuxPlatform, CallersPtyNeverShowsTheLocalScreen) {
  const struct {
    const char* commandLine;
    bool shown;
  } cases[] = {{"DVQUEST.CFG FD", false}, {"DVQUEST.CFG fd", false}, {"LOCAL", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    int master = -1, slave = -1;
    winsize ws{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(master);
      // Only a session leader without a controlling terminal can take one, so setsid comes before
      // TIOCSCTTY. Opening /dev/tty in the platform then reaches this pty.
      setsid();
      if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(3);
      dup2(slave, 0);
      dup2(slave, 1);
      std::istringstream line(c.commandLine);
      std::vector<std::string> words{"dvquest"};
      for (std::string w; line >> w;) words.push_back(w);
      std::vector<char*> argv;
      argv.reserve(words.size());
      for (std::string& w : words) argv.push_back(w.data());
      int rawSeen = 0;
      {
        // The inner block ends the platform's life before _exit, which runs no destructors; the
        // terminal mode has to be read inside it, before the console is restored.
        LinuxPlatform platform(static_cast<int>(argv.size()), argv.data(), {});
        platform.console().Print("SYSOP-SCREEN");
        platform.console().Present();
        termios now{};
        tcgetattr(slave, &now);
        rawSeen = (now.c_lflag & ICANON) == 0;
      }
      _exit(rawSeen ? 1 : 0);
    }
    // With the parent's copy closed, the child holds the last one, so reading the master fails
    // once the child is gone.
    close(slave);
    std::string out;
    char buf[4096];
    pollfd p{master, POLLIN, 0};
    // Reading before waitpid keeps the child from blocking on a full pty; 300 ms of silence also
    // ends the loop.
    while (poll(&p, 1, 300) == 1) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.shown ? 1 : 0);  // raw mode only for the sysop's terminal
    EXPECT_EQ(out.find("SYSOP-SCREEN") != std::string::npos, c.shown) << out;
    close(master);
  }
}

TEST(CommandLineWordTest, WholeWordsOnlyInAnyCase) {
  struct {
    const char* commandLine;
    bool found;
  } cases[] = {
      {"DVQUEST.CFG FD", true}, {"dvquest.cfg fd", true},
      {"  FD  ", true},         {"X\tFd", true},
      {"FDX FD", true},         {"FDOORS/X.CFG", false},
      {"X FDX", false},         {"XFD", false},
      {"F D", false},           {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HasWholeWord(c.commandLine, "FD"), c.found) << '"' << c.commandLine << '"';
}

}  // namespace
