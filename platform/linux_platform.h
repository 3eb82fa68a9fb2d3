// The real platform: local time, the sysop's terminal (or a headless console when
// the controlling terminal is the caller's line), the real file system, the
// caller's line on standard input/output or a serial device, signals.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

class LinuxPlatform : public Platform {
 public:
  LinuxPlatform(int argc, char** argv);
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
  bool RunShell() override;
  const Font8x8* PcFont() override;

 private:
  std::string commandLine_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<FileSystem> files_;
  std::unique_ptr<Font8x8> font_;
  bool fontTried_ = false;
};

// True when `word` stands as a whole blank-separated word of `commandLine`,
// letters compared in upper case.
bool CommandLineHasWord(const std::string& commandLine, const std::string& word);
