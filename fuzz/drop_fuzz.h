// What the drop-file fuzz targets share: the fake platform (the readers take a
// default logon time from its clock), fresh records for every input, the input
// as a drop file's lines, and the checks on the lines a writer gives back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/drop_rules.h"
#include "platform/files.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "tests/fake_platform.h"

inline std::vector<std::string> FuzzDropLines(const uint8_t* data, size_t size, int16_t maxLines,
                                              bool trim) {
  static FakePlatform* platform = new FakePlatform;  // lives for the whole run
  (void)platform;
  ResetDoorState();
  ResetCallerRecord();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  return DropLinesFrom(SplitTextLines(bytes), maxLines, trim);
}

// A written file has as many lines as its format allows, and no line of it may
// hold a line end or a Ctrl-Z, which would split or cut the file for the BBS.
inline void CheckWrittenLines(const std::vector<std::string>& lines, size_t least, size_t most) {
  if (lines.size() < least || lines.size() > most) __builtin_trap();
  for (const std::string& line : lines)
    if (line.find_first_of("\r\n\x1a") != std::string::npos) __builtin_trap();
}

// A line the reader keeps as text goes back exactly as read.
inline void CheckSame(const std::string& written, const std::string& read) {
  if (written != read) __builtin_trap();
}
