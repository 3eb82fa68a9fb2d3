#include "platform/wait_set.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

struct Pair {
  int a = -1, b = -1;
  Pair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    a = fds[0];
    b = fds[1];
  }
  ~Pair() {
    if (a >= 0) ::close(a);
    if (b >= 0) ::close(b);
  }
};

// What poll() says of the same descriptors, for comparison.
short PollSays(int fd, short events) {
  pollfd p{fd, events, 0};
  return ::poll(&p, 1, 0) > 0 ? p.revents : 0;
}

// The wait answers as poll() does, wait after wait with the same registration:
// nothing (time-out), a byte, the peer's hang-up, events asked for only in part.
TEST(WaitSet, AnswersAsPollDoes) {
  Pair line;
  WaitSet set;
  auto waitOnce = [&](short events, int timeoutMs, int& ready) {
    set.Begin();
    int slot = set.Add(line.a, events);
    ready = set.Wait(timeoutMs);
    return set.Seen(slot);
  };
  int ready = -1;
  EXPECT_EQ(waitOnce(POLLIN | POLLRDHUP, 20, ready), 0);
  EXPECT_EQ(ready, 0);
  ASSERT_EQ(::write(line.b, "k", 1), 1);
  EXPECT_EQ(waitOnce(POLLIN | POLLRDHUP, 1000, ready), POLLIN);
  EXPECT_EQ(ready, 1);
  char c;
  ASSERT_EQ(::read(line.a, &c, 1), 1);
  ::close(line.b);
  line.b = -1;
  short seen = waitOnce(POLLIN | POLLRDHUP, 1000, ready);
  EXPECT_EQ(seen, PollSays(line.a, POLLIN | POLLRDHUP));
  EXPECT_NE(seen & POLLRDHUP, 0);
  // Asked for no events, a hang-up is still seen, as poll() reports it unasked.
  seen = waitOnce(0, 1000, ready);
  EXPECT_EQ(seen, PollSays(line.a, 0));
  EXPECT_NE(seen & POLLHUP, 0);
}

// One descriptor in two slots (the attached sysop's socket: keys in, and room for
// held output): each slot sees only its own events.
TEST(WaitSet, OneDescriptorInTwoSlots) {
  Pair sysop;
  ASSERT_EQ(::write(sysop.b, "k", 1), 1);
  WaitSet set;
  set.Begin();
  int in = set.Add(sysop.a, POLLIN);
  int room = set.Add(sysop.a, POLLOUT);
  EXPECT_EQ(set.Wait(1000), 2);
  EXPECT_EQ(set.Seen(in), POLLIN);
  EXPECT_EQ(set.Seen(room), POLLOUT);
}

// A descriptor closed and another opened under its number between two waits (a
// line opened again): after Renew the new one is watched, not the old, whose
// registration went with its file.
TEST(WaitSet, RenewWatchesTheNewDescriptorUnderAnOldNumber) {
  Pair first;
  WaitSet set;
  set.Begin();
  int number = first.a;
  set.Add(number, POLLIN);
  EXPECT_EQ(set.Wait(0), 0);
  Pair second;
  ASSERT_EQ(::dup3(second.a, number, O_CLOEXEC), number);  // closes the old, takes its number
  ASSERT_EQ(::write(second.b, "k", 1), 1);
  set.Renew();
  set.Begin();
  int slot = set.Add(number, POLLIN);
  EXPECT_EQ(set.Wait(1000), 1);
  EXPECT_EQ(set.Seen(slot), POLLIN);
}

// Time-outs end when asked, also after a timer that another moment's wait set and
// that went off while nobody waited.
TEST(WaitSet, TimeOutsEndWhenAsked) {
  using Clock = std::chrono::steady_clock;
  Pair line;
  WaitSet set;
  auto wait = [&](int timeoutMs, int64_t endsAt, int& ready) {
    set.Begin();
    set.Add(line.a, POLLIN);
    auto start = Clock::now();
    ready = set.Wait(timeoutMs, endsAt);
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  };
  int ready = -1;
  char c;
  ASSERT_EQ(::write(line.b, "k", 1), 1);
  EXPECT_LT(wait(20, 1, ready), 15);  // the key, at once; the timer is left set
  EXPECT_EQ(ready, 1);
  ASSERT_EQ(::read(line.a, &c, 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // it goes off unseen
  EXPECT_GE(wait(300, 2, ready), 250);
  EXPECT_EQ(ready, 0);
  EXPECT_GE(wait(100, 3, ready), 90);  // one that went off in a wait is set again
  EXPECT_EQ(ready, 0);
  ASSERT_EQ(::write(line.b, "k", 1), 1);
  EXPECT_LT(wait(200, 4, ready), 15);
  ASSERT_EQ(::read(line.a, &c, 1), 1);
  // The same moment again: the timer set by the wait before ends this one too.
  auto elapsed = wait(200, 4, ready);
  EXPECT_GE(elapsed, 150);
  EXPECT_LT(elapsed, 400);
  EXPECT_EQ(ready, 0);
}

// Descriptors epoll refuses (a regular file; /dev/null) are still waited on, as
// poll() waits on them: ready at once.
TEST(WaitSet, FilesEpollRefusesAreReadyAtOnce) {
  char path[] = "/tmp/wait_set_XXXXXX";
  int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  ::unlink(path);
  int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  Pair quiet;
  for (int fd : {file, null}) {
    WaitSet set;
    set.Begin();
    int idle = set.Add(quiet.a, POLLIN);
    int slot = set.Add(fd, POLLIN | POLLRDHUP);
    EXPECT_EQ(set.Wait(5000), 1);
    EXPECT_EQ(set.Seen(slot), PollSays(fd, POLLIN | POLLRDHUP));
    EXPECT_EQ(set.Seen(idle), 0);
  }
  ::close(file);
  ::close(null);
}

}  // namespace
