// The in-memory platform of the tests: a clock that moves only when the door
// waits or pauses, a console whose keys come from a script, a line that records
// every byte sent and plays scripted bytes, and the real file system (tests run
// in a temporary directory).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "serial/serial_port.h"

// Its steady clock and its wall clock move together, except where a test steps
// the wall clock alone (a sysop setting the clock, an NTP step, summer time).
class FakeClock : public Clock {
 public:
  FakeClock();
  LocalTime Now() override;
  int64_t SteadyMs() override { return nowMs_; }
  void Sleep(int64_t milliseconds) override;
  // Sets the date and time of day, both clocks (the door's time of day is read
  // again from it).
  void Set(int year, int month, int day, int hour, int minute, int second = 0);
  void SetTimeOfDay(int hour, int minute, int second = 0);
  void Advance(int64_t milliseconds) { Sleep(milliseconds); }
  // The steady clock's milliseconds; the test's measure of time passing.
  int64_t NowMs() const { return nowMs_; }
  // Steps the wall clock alone by `byMs` (back when negative), now or once the
  // clock has moved on `inMs` (inside a wait, say). Summer time starts with a
  // step of +3600000 and ends with one of -3600000.
  void StepWall(int64_t byMs, int64_t inMs = 0);

 private:
  void TakeDueSteps();
  int64_t nowMs_ = 0;       // since 1970-01-01 00:00 local time when set
  int64_t wallShiftMs_ = 0;  // the wall clock's steps since
  std::vector<std::pair<int64_t, int64_t>> steps_;  // at nowMs_, by
};

// Bytes or keys that become available once the fake clock reaches `atMs`.
struct ScriptedInput {
  int64_t atMs = 0;
  std::string bytes;
};

// What the fake line shares with the test after OpenPort has taken it.
struct FakeLineState {
  std::string sent;
  std::deque<ScriptedInput> incoming;
  bool carrier = true;
  int sends = 0;               // Send calls, with or without carrier
  int carrierDropsAtSend = 0;  // n > 0: the carrier goes just before the n-th send
  int64_t hangUpAtMs = -1;     // >= 0: the caller hangs up when the fake clock gets there
  // > 0: what the caller types arrives one byte at a time, this long apart.
  int64_t byteGapMs = 0;
  bool usable = true;
  bool dtr = true;
  int opens = 0;
  int closes = 0;
  int16_t lastPort = 0;
  bool lastFossil = false;
};

class FakeConsole : public Console {
 public:
  explicit FakeConsole(FakeClock& clock) : clock_(clock) {}
  std::string ReadKey() override;
  bool KeyWaiting() override;
  void Press(std::string key, int64_t afterMs = 0);
  bool Seen() const override { return seen; }
  std::deque<ScriptedInput> keys;
  bool seen = true;  // false: a headless screen nobody is attached to

 private:
  FakeClock& clock_;
};

// A file system that refuses chosen writes, as a full disk or a read-only
// directory would, and hands everything else to the file system beneath.
class FaultyFileSystem : public FileSystem {
 public:
  // Replace, Append and WriteAt of a path that ends in `pathEnd` (letters in any
  // case; "" for every path) throw RuntimeError{errorNumber} before anything is
  // written: the `nth` such write (counted from 1), or every one when nth is 0.
  struct Fault {
    std::string pathEnd;
    int16_t errorNumber = 61;
    int nth = 0;
    int seen = 0;
  };

  explicit FaultyFileSystem(std::unique_ptr<FileSystem> files) : files_(std::move(files)) {}
  void Fail(std::string pathEnd, int16_t errorNumber, int nth = 0) {
    faults.push_back({std::move(pathEnd), errorNumber, nth, 0});
  }

  bool Exists(const std::string& path) override { return files_->Exists(path); }
  std::string ReadAll(const std::string& path) override { return files_->ReadAll(path); }
  std::string ReadAt(const std::string& path, int64_t offset, size_t length) override {
    return files_->ReadAt(path, offset, length);
  }
  int64_t Size(const std::string& path) override { return files_->Size(path); }
  void Replace(const std::string& path, std::string_view bytes) override;
  void Append(const std::string& path, std::string_view bytes) override;
  void WriteAt(const std::string& path, int64_t offset, std::string_view bytes) override;
  void Remove(const std::string& path) override { files_->Remove(path); }
  std::unique_ptr<FileLock> LockExclusive(const std::string& path,
                                          const LockOptions& options) override {
    return files_->LockExclusive(path, options);
  }

  std::vector<Fault> faults;
  int refused = 0;  // writes refused so far

 private:
  void Check(const std::string& path);
  std::unique_ptr<FileSystem> files_;
};

class FakePlatform : public Platform {
 public:
  FakePlatform();
  ~FakePlatform() override;

  Console& console() override { return console_; }
  Clock& clock() override { return clock_; }
  FileSystem& files() override { return *files_; }
  std::string CommandLine() override { return commandLine; }
  std::optional<std::string> GetEnv(const std::string& name) override;
  void DosVersion(int16_t& major, int16_t& minor) override {
    major = dosMajor;
    minor = dosMinor;
  }
  std::unique_ptr<LineBackend> OpenLine(int16_t port, bool fossil) override;
  void WaitForInput(LineWatch& line, int32_t seconds) override;
  // Wakes at the moment the first input it watches arrives (not at a whole second).
  int64_t WaitAtMost(LineWatch& line, int64_t milliseconds, bool lineInput,
                     bool localKeys) override;
  DoorTerminal Terminal() override { return terminal; }
  bool RunShell() override {
    ++shellRuns;
    return shellWorks;
  }
  const Font8x8* PcFont() override { return font; }
  void TellSysop(const std::string& told) override { toldSysop.push_back(told); }
  void LeaveLocalTerminal() override { ++leftLocalTerminal; }
  void LogCall(const std::string& entry) override { callLog.push_back(entry); }

  // The caller types `bytes`, available after `afterMs` of fake time.
  void Type(std::string bytes, int64_t afterMs = 0);
  // The line as the door would get it from OpenPort, installed directly.
  void ConnectLine();
  // Puts a FaultyFileSystem over the file system (once) and gives it.
  FaultyFileSystem& InjectFileFaults();

  FakeClock clock_;
  FakeConsole console_{clock_};
  std::unique_ptr<FileSystem> files_;
  std::shared_ptr<FakeLineState> line = std::make_shared<FakeLineState>();
  std::string commandLine;
  std::map<std::string, std::string> env;
  int16_t dosMajor = 6, dosMinor = 22;
  DoorTerminal terminal = DoorTerminal::Sysops;  // the sysop at the door's own terminal
  int shellRuns = 0;
  bool shellWorks = true;
  const Font8x8* font = nullptr;
  std::vector<std::string> toldSysop;
  int leftLocalTerminal = 0;
  std::vector<std::string> callLog;  // the call log's entries, without date and time
  int waits = 0;
  int pauseWaits = 0;  // WaitAtMost calls
  std::vector<int32_t> wokeAt;  // the second of the day at which each wait ended
  int64_t idleWaitedMs = 0;     // fake time spent in waits since the last input
  // The second of the day at which each wait that slept (an input wait or a
  // pause that did not end at once) woke: a real door's wake-ups.
  std::vector<int32_t> sleptUntil;
};

// The in-memory line over FakeLineState.
std::unique_ptr<LineBackend> MakeMemoryLine(std::shared_ptr<FakeLineState> state,
                                            const FakeClock& clock);
