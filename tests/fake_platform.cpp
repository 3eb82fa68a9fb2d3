/*
 * Runs the door's tests on one manual clock: line bytes and keys are queued with due times, and
 * the waits move the clock forward to them instead of really sleeping. A line made here keeps its
 * state in a FakeLineState shared with the test, which can script input and inspect what was sent
 * while the door holds the line. Steady time decides when input, hang-ups and wall steps fall due;
 * a wall step changes only what Now reports. Input must be queued in order of time, because a
 * queue is judged by its front entry.
 */
#include "tests/fake_platform.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace {

constexpr int64_t kDayMs = 86400000;

bool Ready(const std::deque<ScriptedInput>& q, int64_t now) {
  return !q.empty() && q.front().atMs <= now;
}

class MemoryLine : public LineBackend {
 public:
  MemoryLine(std::shared_ptr<FakeLineState> state, const FakeClock& clock)
      : state_(std::move(state)), clock_(clock) {}
  bool Usable() override { return state_->usable; }
  bool DataWaiting() override {
    // Emptied entries go first, so that a true answer means ReadByte has a byte to give. Bytes
    // already due are still reported after the carrier is lost.
    Drop();
    if (!Carrier()) RaiseCarrierEvent();
    return Ready(state_->incoming, clock_.NowMs());
  }
  int ReadByte() override {
    Drop();
    if (!Ready(state_->incoming, clock_.NowMs())) return -1;
    ScriptedInput& in = state_->incoming.front();
    // Going through unsigned char keeps byte 0xFF at 255, distinct from the -1 that means nothing
    // is due.
    int c = static_cast<unsigned char>(in.bytes[0]);
    in.bytes.erase(0, 1);
    Drop();
    return c;
  }
  void Send(std::string_view bytes) override {
    // The count goes up before the comparison: with carrierDropsAtSend at 3, two sends are
    // recorded and the third is lost. At 0 it never matches.
    if (++state_->sends == state_->carrierDropsAtSend) state_->carrier = false;
    if (!Carrier()) {
      RaiseCarrierEvent();
      return;
    }
    state_->sent.append(bytes);
  }
  // A real line raises the carrier event when it finds the caller gone.
  bool CarrierLost() override {
    if (Carrier()) return false;
    RaiseCarrierEvent();
    return true;
  }
  void FlushInput() override {
    while (Ready(state_->incoming, clock_.NowMs())) state_->incoming.pop_front();
  }
  void SetDtr(bool on) override { state_->dtr = on; }
  void Close() override { ++state_->closes; }

 private:
  // Turns a due hang-up into a lasting loss of carrier at the moment somebody asks; moving the
  // clock alone does not change the flag.
  bool Carrier() {
    if (state_->hangUpAtMs >= 0 && clock_.NowMs() >= state_->hangUpAtMs) state_->carrier = false;
    return state_->carrier;
  }
  void Drop() {
    while (!state_->incoming.empty() && state_->incoming.front().bytes.empty())
      state_->incoming.pop_front();
  }
  std::shared_ptr<FakeLineState> state_;
  // Held by reference, so the clock must outlive the line.
  const FakeClock& clock_;
};

}  // namespace

std::unique_ptr<LineBackend> MakeMemoryLine(std::shared_ptr<FakeLineState> state,
                                            const FakeClock& clock) {
  return std::make_unique<MemoryLine>(std::move(state), clock);
}

FakeClock::FakeClock() {
  Set(1994, 6, 15, 12, 0, 0);
}

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second) {
  using namespace std::chrono;
  sys_days d =
      year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                     std::chrono::day{static_cast<unsigned>(day)}};
  nowMs_ = static_cast<int64_t>(d.time_since_epoch().count()) * kDayMs +
           (hour * 3600 + minute * 60 + second) * 1000LL;
  // Pending steps are due at absolute steady times, which mean nothing once the clock has been set
  // anew.
  wallShiftMs_ = 0;
  steps_.clear();
  Restart();
}

void FakeClock::SetTimeOfDay(int hour, int minute, int second) {
  // Cuts the steady time down to its midnight, so the date stays and the time may move backwards.
  nowMs_ = (nowMs_ / kDayMs) * kDayMs + (hour * 3600 + minute * 60 + second) * 1000LL;
  wallShiftMs_ = 0;
  steps_.clear();
  Restart();
}

void FakeClock::Sleep(int64_t milliseconds) {
  nowMs_ += milliseconds < 0 ? 0 : milliseconds;
  // Steps passed during a sleep take effect at its end: a step of -30000 due in 10000, then a
  // sleep of 180000, moves the wall clock on by 150000.
  TakeDueSteps();
}

void FakeClock::StepWall(int64_t byMs, int64_t inMs) {
  steps_.emplace_back(nowMs_ + std::max<int64_t>(inMs, 0), byMs);
  TakeDueSteps();
}

void FakeClock::TakeDueSteps() {
  // The predicate also applies the step it removes, so each step counts once; the shifts add up,
  // whatever their order.
  std::erase_if(steps_, [this](const std::pair<int64_t, int64_t>& step) {
    if (step.first > nowMs_) return false;
    wallShiftMs_ += step.second;
    return true;
  });
}

LocalTime FakeClock::Now() {
  using namespace std::chrono;
  const int64_t wall = nowMs_ + wallShiftMs_;
  // For example, a wall time of 90061001 is day 1 with 3661001 ms left: 1970-01-02, 01:01:01.001.
  int64_t days = wall / kDayMs;
  int64_t ms = wall % kDayMs;
  year_month_day ymd{sys_days{std::chrono::days{days}}};
  LocalTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.millisecond = static_cast<int>(ms % 1000);
  return t;
}

std::string FakeConsole::ReadKey() {
  if (!KeyWaiting()) return "";
  // An entry is handed over whole, so a key of several bytes arrives in one piece, unlike line
  // input.
  std::string k = std::move(keys.front().bytes);
  keys.pop_front();
  return k;
}

bool FakeConsole::KeyWaiting() {
  return Ready(keys, clock_.NowMs());
}

void FakeConsole::Press(std::string key, int64_t afterMs) {
  keys.push_back({clock_.NowMs() + afterMs, std::move(key)});
}

FakePlatform::FakePlatform() : files_(MakeRealFileSystem()) {
  SetPlatform(this);
}

FakePlatform::~FakePlatform() {
  // An installed memory line refers to clock_, so the port is closed here, before the members are
  // destroyed.
  ClosePort();
  ClearCarrierEvent();
  SetPlatform(nullptr);
}

std::optional<std::string> FakePlatform::GetEnv(const std::string& name) {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

std::unique_ptr<LineBackend> FakePlatform::OpenLine(int16_t port, bool fossil) {
  ++line->opens;
  line->lastPort = port;
  line->lastFossil = fossil;
  // Lines opened one after another share the same state, so unread input and a lost carrier carry
  // over to the next.
  return MakeMemoryLine(line, clock_);
}

void FakePlatform::ConnectLine() {
  InstallLine(MakeMemoryLine(line, clock_));
}

void FakePlatform::Type(std::string bytes, int64_t afterMs) {
  if (line->byteGapMs <= 0) {
    line->incoming.push_back({clock_.NowMs() + afterMs, std::move(bytes)});
    return;
  }
  int64_t at = clock_.NowMs() + afterMs;
  // New typing queues behind the last byte: with a gap of 250, "ab" typed at 0 arrives at 0 and
  // 250, and "c" typed at 0 as well arrives at 500.
  if (!line->incoming.empty()) at = std::max(at, line->incoming.back().atMs + line->byteGapMs);
  for (char c : bytes) {
    line->incoming.push_back({at, std::string(1, c)});
    at += line->byteGapMs;
  }
}

FaultyFileSystem& FakePlatform::InjectFileFaults() {
  // A second call returns the existing wrapper, so its faults and counts are kept.
  if (auto* faulty = dynamic_cast<FaultyFileSystem*>(files_.get())) return *faulty;
  files_ = std::make_unique<FaultyFileSystem>(std::move(files_));
  return static_cast<FaultyFileSystem&>(*files_);
}

void FaultyFileSystem::Check(const std::string& path) {
  auto endsWith = [&path](const std::string& end) {
    // Keeps the index subtraction below from wrapping around. An empty ending skips the loop and
    // matches every path.
    if (end.size() > path.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
      if (std::toupper(static_cast<unsigned char>(path[path.size() - end.size() + i])) !=
          std::toupper(static_cast<unsigned char>(end[i])))
        return false;
    }
    return true;
  };
  for (Fault& f : faults) {
    if (!endsWith(f.pathEnd)) continue;
    ++f.seen;
    // With nth at 2, the first matching write passes, the second is refused and the third passes.
    // A refusal throws at once, so faults later in the list do not count that write.
    if (f.nth == 0 || f.seen == f.nth) {
      ++refused;
      ThrowRuntimeError(f.errorNumber, "refused: " + path);
    }
  }
}

void FaultyFileSystem::Replace(const std::string& path, std::string_view bytes) {
  Check(path);
  files_->Replace(path, bytes);
}

void FaultyFileSystem::Append(const std::string& path, std::string_view bytes) {
  Check(path);
  files_->Append(path, bytes);
}

void FaultyFileSystem::WriteAt(const std::string& path, int64_t offset, std::string_view bytes) {
  Check(path);
  files_->WriteAt(path, offset, bytes);
}

void FakePlatform::WaitForInput(LineWatch& /*watch*/, int32_t seconds) {
  ++waits;
  int64_t now = clock_.NowMs();
  // Scripted input shows at the first whole second at or after its time, as
  // if the door looked once a second; the wait sleeps until then at most: the
  // start of a second of the door's time of day.
  int64_t wake = seconds <= 0 ? now : now - clock_.DoorMs() % 1000 + seconds * 1000LL;
  auto comes = [&](int64_t at) {
    // Rounds up to a whole second: 12001 becomes 13000 and 12000 stays. Overdue input gives now,
    // never a time in the past.
    int64_t seen = std::max(now, (at + 999) / 1000 * 1000);
    wake = std::min(wake, seen);
  };
  for (const ScriptedInput& in : line->incoming) {
    if (in.bytes.empty()) continue;
    comes(in.atMs);
    break;
  }
  if (!console_.keys.empty()) comes(console_.keys.front().atMs);
  // Must be settled before the carrier checks below, which can also set wake to now without any
  // input.
  bool ready = wake == now && seconds > 0;  // input is here already
  // A hang-up ends the wait at its exact millisecond, without the rounding applied to input.
  if (line->hangUpAtMs >= 0) wake = std::max(now, std::min(wake, line->hangUpAtMs));
  if (!line->carrier) wake = now;
  clock_.Advance(wake - now);
  wokeAt.push_back(SecondsOfDay());
  if (wake > now) sleptUntil.push_back(SecondsOfDay());
  // A wait that sleeps until input arrives still adds its time; the total is cleared by the next
  // wait that finds the input due.
  idleWaitedMs = ready || !line->carrier ? 0 : idleWaitedMs + (wake - now);
  // A door that waits two fake days for nothing is a test that forgot its input.
  if (idleWaitedMs > 2 * kDayMs) throw std::runtime_error("the door waited forever for input");
}

int64_t FakePlatform::WaitAtMost(LineWatch& /*watch*/, int64_t milliseconds, bool lineInput,
                                 bool localKeys) {
  ++pauseWaits;
  int64_t now = clock_.NowMs();
  int64_t wake = now + std::max<int64_t>(milliseconds, 0);
  auto comes = [&](int64_t at) { wake = std::min(wake, std::max(now, at)); };
  if (lineInput) {
    for (const ScriptedInput& in : line->incoming) {
      if (in.bytes.empty()) continue;
      comes(in.atMs);
      break;
    }
  }
  if (localKeys && !console_.keys.empty()) comes(console_.keys.front().atMs);
  // A hang-up wakes the wait only while a line is open to see it.
  if (CurrentLine() != nullptr) {
    if (line->hangUpAtMs >= 0) comes(line->hangUpAtMs);
    if (!line->carrier) wake = now;
  }
  // Wall steps falling due here do not affect the result, which is the steady time slept.
  clock_.Advance(wake - now);
  if (wake > now) sleptUntil.push_back(SecondsOfDay());
  return wake - now;
}
