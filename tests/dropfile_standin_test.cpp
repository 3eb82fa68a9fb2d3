// THROWAWAY: stands in for the drop-file readers and writers until they land on
// this branch; goes at the merge. It knows only DORINFOx.DEF, and only the lines
// the life-cycle tests use, read and written as that format has them.
#include <string>
#include <vector>

#include "door/door_state.h"
#include "dropfiles/caller_record.h"
#include "dropfiles/drop_file.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {
bool EndsWithDef(const std::string& path) {
  return path.size() >= 12 && path.substr(path.size() - 12, 7) == "DORINFO";
}
}  // namespace

void ReadDropFile() {
  if (!EndsWithDef(door.dropFilePath)) throw ProgramEnd{0};
  door.dropFormat = DorinfoDef;
  std::vector<std::string> l = ReadTextFile(door.dropFilePath).lines;
  l.resize(13);
  caller.keptLines = l;
  if (l[4].find(' ') != std::string::npos) door.connectSpeed = l[4].substr(0, l[4].find(' '));
  door.commPort = 1;
  for (int16_t port = 1; port <= 4; ++port)
    if (l[3] == "COM" + std::to_string(port)) door.commPort = port;
  if (l[3] == "COM0") door.connectSpeed = "LOCAL";
  caller.firstName = l[6];
  caller.lastName = l[7];
  caller.userName = l[6] + " " + l[7];
  door.colourOn = l[9] == "0" ? 0 : -1;
  caller.securityLevel = std::atoi(l[10].c_str());
  caller.minutesLeftAtEntry = static_cast<int16_t>(std::atoi(l[11].c_str()));
  caller.nodeNumber = static_cast<int16_t>(
      std::atoi(door.dropFilePath.substr(door.dropFilePath.size() - 5, 1).c_str()));
  if (caller.nodeNumber < 1) caller.nodeNumber = 1;
  door.localDisplay = -1;
  door.lockedSpeed = door.connectSpeed;
  caller.timesOn = 1;
  caller.lastCallDate = "01-01-80";
}

bool WriteDropFile() {
  if (door.dropFormat < 1 || door.dropFormat > 10) return false;
  if (door.dropFormat != DorinfoDef) return true;
  std::vector<std::string> l = caller.keptLines;
  l.resize(13);
  l[11] = " " + std::to_string(door.minutesLeft);
  if (l[12].empty()) l.pop_back();
  Os().files().Replace(door.dropFilePath, JoinTextLines(l));
  return true;
}
