// The drop file: which format the configured path names, the reader that fills
// the caller record at start-up and the writer that gives it back at exit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum DropFormat : int16_t {
  NoDropFile = 0,
  PcboardSys = 1,
  UsersSys = 2,
  DoorSys = 3,
  CallinfoBbs = 4,
  ChainTxt = 5,
  DorinfoDef = 6,
  SfdoorsDat = 7,
  UserinfoDat = 8,
  GtuserBbs = 9,
  TribbsSys = 10,
};

// Picks the format from door.dropFilePath and runs its reader.
void ReadDropFile();
// Runs the writer of door.dropFormat; false when the format has no writer at all
// (outside 1..10), so the caller can report "Error writing System File!!".
bool WriteDropFile();
// Ends the program through the error report (53, number) when `path` is missing.
void CheckDropFile(const std::string& path, int16_t number);
// Lines 1..maxLines of a text drop file, blanks trimmed; missing lines are "".
std::vector<std::string> ReadDropLines(const std::string& path, int16_t maxLines);
