#include "platform/wait_set.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cstdint>

WaitSet::~WaitSet() {
  if (epoll_ >= 0) ::close(epoll_);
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

int WaitSet::Wait(int timeoutMs) {
  for (int i = 0; i < count_; ++i) slots_[i].seen = 0;
  if (!SameAsRegistered()) Register();
  if (pollOnly_) return PollInstead(timeoutMs);
  epoll_event events[kMaxSlots];
  int n = ::epoll_wait(epoll_, events, kMaxSlots, timeoutMs);
  if (n <= 0) return n;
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
