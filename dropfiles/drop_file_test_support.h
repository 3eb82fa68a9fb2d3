// Helpers of the drop-file tests: the door's directory as drive C:, sample files
// from dropfiles/testdata, and reading a drop file the way start-up does.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "door/error_report.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/drop_rules.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "tests/test_support.h"

// The bytes of a sample drop file, written the way the BBS packages write them.
inline std::string Sample(const std::string& name) {
  std::ifstream in(std::string(DVQUEST_SOURCE_DIR) + "/dropfiles/testdata/" + name,
                   std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
inline std::vector<std::string> SampleLines(const std::string& name) {
  return SplitTextLines(Sample(name)).lines;
}
inline std::string CrLf(const std::vector<std::string>& lines) {
  return JoinTextLines(lines, LineEnd::CrLf);
}

// A sample with some lines changed (numbered from 1), cut or padded with empty
// lines to `lineCount` (0: as many as needed).
inline std::string SampleWith(const std::string& name,
                              std::initializer_list<std::pair<size_t, const char*>> changes,
                              size_t lineCount = 0) {
  std::vector<std::string> lines = SampleLines(name);
  for (const auto& [n, text] : changes) {
    if (lines.size() < n) lines.resize(n);
    lines[n - 1] = text;
  }
  if (lineCount != 0) lines.resize(lineCount);
  return CrLf(lines);
}

class DropFileTest : public DoorTest {
 protected:
  DropFileTest() { fake.env["DOOR_DRIVE_C"] = dir.path().string(); }

  // Reads `path` as DoorStartup does: the reader, then the first name from the
  // user name and local mode from the speed.
  void ReadAsStartup(const std::string& path) {
    door.dropFilePath = path;
    ReadDropFile();
    if (caller.firstName.empty()) {
      size_t blank = caller.userName.find(' ');
      if (blank != std::string::npos) caller.firstName = caller.userName.substr(0, blank);
    }
    door.localMode = door.connectSpeed == "LOCAL" ? 1 : 0;
  }

  // Writes `bytes` as the drop file `name`, reads it as start-up does and writes
  // it back with `minutesLeft`; gives the lines written.
  std::vector<std::string> RoundTrip(const std::string& name, const std::string& bytes,
                                     int16_t minutesLeft = 45) {
    dir.Write(name, bytes);
    ReadAsStartup(name);
    door.minutesLeft = minutesLeft;
    EXPECT_TRUE(WriteDropFile());
    return SplitTextLines(dir.Read(name)).lines;
  }

  // Everything in the door's directory gone (the directory itself stays current).
  void EmptyDir() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove_all(entry.path());
  }
  size_t FilesIn(const std::filesystem::path& folder) const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                             std::filesystem::directory_iterator{}));
  }
  std::string TrimmedRow(int row) const { return TrimBlanks(ScreenRow(row)); }

  // The error log as it stands, and the one line the error report writes now.
  std::string ErrorLog() const { return dir.Read("LINTEL.ERR"); }
  static std::string LoggedNow(int16_t errorNumber, int16_t location) {
    return ErrorLogLine(errorNumber, location, DateText(), TimeText()) + "\r\n";
  }
};
