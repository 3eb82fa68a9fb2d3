#include "platform/wait_set.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

WaitSet::~WaitSet() {
  if (epoll_ >= 0) ::close(epoll_);
  if (timer_ >= 0) ::close(timer_);
}

int WaitSet::Add(int fd, short events) {
  if (fd < 0 || count_ == kMaxSlots) return -1;
  slots_[count_] = {fd, events, 0};
  return count_++;
}

bool WaitSet::SameAsRegistered() const {
  if (count_ != registeredCount_) return false;
  for (int i = 0; i < count_; ++i) {
    if (slots_[i].fd != registered_[i].fd || slots_[i].events != registered_[i].events)
      return false;
  }
  return true;
}

// A new epoll instance for every change: one the door closed and opened again under
// the same number is then never confused with the old, whose registration the
// kernel may still hold while another descriptor keeps its file open. Changes are
// rare (a sysop attaching or leaving, output for the sysop held back, the line
// opened again), so this costs nothing per key.
void WaitSet::Register() {
  if (epoll_ >= 0) ::close(epoll_);
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  pollOnly_ = epoll_ < 0;
  for (int i = 0; i < count_ && !pollOnly_; ++i) {
    // One registration per descriptor, at its first slot, with every slot's events.
    bool earlier = false;
    for (int j = 0; j < i; ++j) earlier = earlier || slots_[j].fd == slots_[i].fd;
    if (earlier) continue;
    uint32_t events = 0;
    for (int j = i; j < count_; ++j) {
      if (slots_[j].fd == slots_[i].fd) events |= static_cast<uint16_t>(slots_[j].events);
    }
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = slots_[i].fd;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, slots_[i].fd, &ev) != 0) pollOnly_ = true;
  }
  if (!pollOnly_) {
    if (timer_ < 0) timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = timer_;
    if (timer_ >= 0 && ::epoll_ctl(epoll_, EPOLL_CTL_ADD, timer_, &ev) != 0) {
      ::close(timer_);
      timer_ = -1;
    }
    timerEndsAt_ = -1;
  }
  if (pollOnly_ && epoll_ >= 0) {
    ::close(epoll_);
    epoll_ = -1;
  }
  for (int i = 0; i < count_; ++i) registered_[i] = slots_[i];
  registeredCount_ = count_;
}

int WaitSet::PollInstead(int timeoutMs) {
  pollfd fds[kMaxSlots];
  for (int i = 0; i < count_; ++i) fds[i] = {slots_[i].fd, slots_[i].events, 0};
  int ready = ::poll(fds, static_cast<nfds_t>(count_), timeoutMs);
  if (ready > 0) {
    for (int i = 0; i < count_; ++i) slots_[i].seen = fds[i].revents;
  }
  return ready;
}

bool WaitSet::SetTimer(int timeoutMs, int64_t endsAt) {
  if (timer_ < 0) return false;
  if (endsAt >= 0 && endsAt == timerEndsAt_) return true;
  itimerspec when{};
  when.it_value.tv_sec = timeoutMs / 1000;
  when.it_value.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (::timerfd_settime(timer_, 0, &when, nullptr) != 0) return false;
  timerEndsAt_ = endsAt;
  return true;
}

int WaitSet::Wait(int timeoutMs, int64_t endsAt) {
  for (int i = 0; i < count_; ++i) slots_[i].seen = 0;
  if (!SameAsRegistered()) Register();
  if (pollOnly_) return PollInstead(timeoutMs);
  int waitMs = timeoutMs;
  if (timeoutMs > 0 && SetTimer(timeoutMs, endsAt)) {
    waitMs = -1;
  } else if (timeoutMs < 0 && timerEndsAt_ >= 0) {
    SetTimer(0, -1);  // a wait without end: the timer must not end it
  }
  epoll_event events[kMaxSlots + 1];
  int n = ::epoll_wait(epoll_, events, kMaxSlots + 1, waitMs);
  if (n <= 0) return n;
  for (int k = 0; k < n; ++k) {
    if (events[k].data.fd != timer_) continue;
    uint64_t expiries = 0;
    ssize_t ignored = ::read(timer_, &expiries, sizeof expiries);
    (void)ignored;
    timerEndsAt_ = -1;  // gone off: the next wait sets it again
  }
  int ready = 0;
  for (int i = 0; i < count_; ++i) {
    Slot& slot = slots_[i];
    for (int k = 0; k < n; ++k) {
      if (events[k].data.fd != slot.fd) continue;
      // poll() reports an error or hang-up whether asked for or not.
      slot.seen = static_cast<short>(events[k].events &
                                     static_cast<uint16_t>(slot.events | POLLERR | POLLHUP));
    }
    if (slot.seen != 0) ++ready;
  }
  return ready;
}
