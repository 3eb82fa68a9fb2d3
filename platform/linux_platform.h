// The real platform: local time, the sysop's terminal (or a headless console when
// the controlling terminal is not known to be the sysop's), the real file system, the
// caller's line on standard input/output or a serial device, signals.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/wait_set.h"

// The caller's real lines live above the platform (serial/); the program's entry
// wires them in.
struct LineWiring {
  // Opens the line for a port; the FOSSIL stand-in when `fossil`.
  std::unique_ptr<LineBackend> (*open)(int16_t port, bool fossil) = nullptr;
  // Closes the line and gives back the terminals it took; on every way out.
  void (*release)() = nullptr;
};

class LinuxPlatform : public Platform {
 public:
  // Without `takeTerminal` the local screen is kept for nobody and the sysop's
  // terminal is left alone (Terminal() still says what a start would make of it).
  LinuxPlatform(int argc, char** argv, LineWiring line, bool takeTerminal = true);
  ~LinuxPlatform() override;
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  // Runs the program: ProgramEnd gives the exit code; the terminal and the line
  // are put back on every way out.
  int Run(const std::function<void()>& program);

  Console& console() override { return *console_; }
  Clock& clock() override { return *clock_; }
  FileSystem& files() override { return *files_; }
  std::string CommandLine() override { return commandLine_; }
  std::optional<std::string> GetEnv(const std::string& name) override;
  void DosVersion(int16_t& major, int16_t& minor) override;
  std::unique_ptr<LineBackend> OpenLine(int16_t port, bool fossil) override;
  void WaitForInput(LineWatch& line, int32_t seconds) override;
  int64_t WaitAtMost(LineWatch& line, int64_t milliseconds, bool lineInput,
                     bool localKeys) override;
  bool RunShell() override;
  void LeaveLocalTerminal() override;
  const Font8x8* PcFont() override;
  void TellSysop(const std::string& line) override;
  void LogCall(const std::string& entry) override;
  DoorTerminal Terminal() override { return terminal_; }

 private:
  LineWiring line_;
  std::string commandLine_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Console> console_;
  DoorTerminal terminal_ = DoorTerminal::None;
  bool headless_ = false;  // no terminal of the sysop's: the local screen reaches nobody
  std::unique_ptr<FileSystem> files_;
  std::unique_ptr<Font8x8> font_;
  bool fontTried_ = false;
  // The one wait under both: `endsAt` as WaitSet::Wait takes it.
  void Wait(LineWatch& line, int64_t timeoutMs, int64_t endsAt, bool lineInput, bool localKeys);

  WaitSet waitSet_;  // what the input wait watches, kept from one wait to the next
  unsigned lineOpening_ = 0;
  bool callLogFailed_ = false;  // said once
};

// The door's signals: a hang-up or termination signal (HUP, TERM, INT) raises
// the carrier event and wakes the input wait, a fatal one gives the terminal
// back first, SIGPIPE is ignored; the three ending signals are unblocked. The
// handlers alone open no descriptor: the first thing main does, so that none of
// the signals meets the default action. Idempotent.
void InstallSignalHandlers();
// The handlers, and the pipe through which a signal wakes the wait. Idempotent.
void InstallSignalHandling();
