/*
 * Checks the cleaning of notice lines and the verdict of MayReachCaller() on each kind of
 * descriptor. Every case opens the descriptor to be judged and puts those that must stay open
 * meanwhile into `keep`; the loop closes them all and clears the noted line, so that no case leans
 * on the one before.
 */
#include "platform/sysop_notice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "serial/line_test_support.h"
#include "tests/test_support.h"

namespace {

TEST(SysopNotice, ControlsNeverReachTheLogOrTheTerminal) {
  // Four controls become four '?': the escape, the carriage return, the line feed and 127. The
  // "[2J" stays as harmless text.
  EXPECT_EQ(PlainNoticeLine("no drop file C:\\BBS\\\x1b[2JDOOR.SYS\r\n\x7f"),
            "no drop file C:\\BBS\\?[2JDOOR.SYS???");
}

// Standard error is written only where the caller cannot be.
TEST(SysopNotice, KnowsWhatMayBeTheCallersLine) {
  TempDir dir;
  struct Case {
    const char* what;
    std::function<int(std::vector<int>& keep)> open;  // the descriptor to judge
    bool mayReachCaller;
  };
  const Case cases[] = {
      {"a pipe",
       [](std::vector<int>& keep) {
         // On Linux both ends of a pipe share an inode, so the scan does find p[0] to be the same
         // file; it does not count because it is neither a socket nor a terminal.
         int p[2];
         EXPECT_EQ(pipe(p), 0);
         keep.push_back(p[0]);
         return p[1];
       },
       false},
      {"a plain file", [](std::vector<int>&) { return open("log.txt", O_WRONLY | O_CREAT, 0600); },
       false},
      {"a socket of its own",
       [](std::vector<int>& keep) {
         // The two ends are separate sockets with inodes of their own, so the open s[1] is no
         // match for s[0].
         int s[2];
         EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
         keep.push_back(s[1]);
         return s[0];
       },
       false},
      {"a socket held at another descriptor too (an inherited line)",
       [](std::vector<int>& keep) {
         int s[2];
         EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
         keep.push_back(s[1]);
         keep.push_back(dup(s[0]));
         return s[0];
       },
       true},
      {"an internet socket (a telnet caller's)",
       [](std::vector<int>& keep) {
         FdPair pair = MakeTcpPair();
         keep.push_back(pair.b.Release());
         return pair.a.Release();
       },
       true},
      {"a socket noted as the caller's line",
       [](std::vector<int>& keep) {
         int s[2];
         EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
         keep.push_back(s[1]);
         // Without this note the verdict would be false, as for the socket of its own above.
         NoteCallerLine(s[0]);
         return s[0];
       },
       true},
      {"a terminal",
       [](std::vector<int>& keep) {
         int master = -1, slave = -1;
         EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
         keep.push_back(master);
         return slave;
       },
       true},
      {"standard output's file", [](std::vector<int>&) { return dup(1); }, true},
      {"a closed descriptor", [](std::vector<int>&) { return 1000; }, true},
  };
  for (const Case& c : cases) {
    std::vector<int> keep;
    int fd = c.open(keep);
    EXPECT_EQ(MayReachCaller(fd), c.mayReachCaller) << c.what;
    // 1000 was never opened here: it makes fstat() fail, and there is nothing to close.
    if (fd != 1000) close(fd);
    for (int k : keep) close(k);
    // Closed numbers are used again, so a note left standing could match the next case's
    // descriptor.
    NoteCallerLine(-1);
  }
}

}  // namespace
