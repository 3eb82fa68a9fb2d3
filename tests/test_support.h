// Shared pieces of the tests: a fixture with the fake platform, every global
// record back at its start values, and a fresh temporary directory as the
// door's directory.
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/fake_platform.h"

// Every global record back to the values the program starts with.
void ResetAllRecords();

// Runs `body` to the end of the program: the exit code it ended with, or -1 when
// it returned instead.
template <typename Body>
int ExitCodeOf(Body&& body) {
  try {
    body();
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  }
  return -1;
}

// The error number of the RuntimeError that `body` threw, or 0 when it threw none.
template <typename Body>
int ErrorNumberOf(Body&& body) {
  try {
    body();
  } catch (const RuntimeError& error) {
    return error.errorNumber;
  }
  return 0;
}

// A temporary directory made the current directory for the test's life.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file (relative names are inside the directory) and returns its path.
  std::filesystem::path Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// An environment variable of this process (and the programs it starts) set for
// a scope, and taken away after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
  ~ScopedEnv() { ::unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
};

class DoorTest : public ::testing::Test {
 protected:
  DoorTest() { ResetAllRecords(); }
  ~DoorTest() override { ResetAllRecords(); }
  // What the caller has been sent since the last call of TakeSent().
  std::string TakeSent();
  // The sysop's screen, one row as text.
  std::string ScreenRow(int row) const { return fake.console_.screen().RowText(row); }

  TempDir dir;
  FakePlatform fake;
};
