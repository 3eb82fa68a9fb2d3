// The descriptors the input wait watches, kept registered with the kernel (epoll)
// from one wait to the next: a wait is then one system call, and the kernel looks
// only at the descriptors that woke it, however many are watched. The answers are
// poll()'s: the same events, the same "seen" bits, the same return values.
#pragma once

#include <cstdint>

class WaitSet {
 public:
  static constexpr int kMaxSlots = 8;

  WaitSet() = default;
  ~WaitSet();
  WaitSet(const WaitSet&) = delete;
  WaitSet& operator=(const WaitSet&) = delete;

  // Starts the list for the next wait.
  void Begin() { count_ = 0; }
  // Adds a descriptor with poll() events; its slot, or -1 for a negative `fd`.
  int Add(int fd, short events);
  // Waits up to `timeoutMs` (poll's rules): the number of slots that saw something,
  // 0 on time-out, -1 with errno (EINTR when a signal came). `endsAt` names the
  // moment the time-out ends (any number that is the same for the same moment, or
  // -1 for none): waits that end at the same moment, as the turns of the input
  // loop mostly do, share one timer set once, instead of one armed and cancelled
  // in the kernel at every wait.
  int Wait(int timeoutMs, int64_t endsAt = -1);
  // What a slot saw, as poll()'s revents.
  short Seen(int slot) const { return slots_[slot].seen; }
  // The next wait registers every descriptor anew: for when one may have been
  // closed and another opened under the same number (a line opened again, a sysop
  // who left and another who came).
  void Renew() { registeredCount_ = -1; }

 private:
  struct Slot {
    int fd = -1;
    short events = 0;
    short seen = 0;
  };
  bool SameAsRegistered() const;
  void Register();
  int PollInstead(int timeoutMs);
  // Sets the kept timer to go off in `timeoutMs` unless it is set for `endsAt`
  // already; false when there is no such timer.
  bool SetTimer(int timeoutMs, int64_t endsAt);

  Slot slots_[kMaxSlots];
  int count_ = 0;
  // What the kernel holds: the slots of the last registration.
  Slot registered_[kMaxSlots];
  int registeredCount_ = -1;  // -1: nothing registered
  int epoll_ = -1;
  int timer_ = -1;            // a timerfd, registered with every epoll instance
  int64_t timerEndsAt_ = -1;  // the moment it is set for; -1: not set, or gone off
  // A descriptor epoll refuses (a regular file, /dev/null): poll() serves the set.
  bool pollOnly_ = false;
};
