/*
 * Reads DORINFOn.DEF into the caller and door records and builds its lines again for the way back.
 * The node number comes from the file name, so the path is passed along with the lines. Lines the
 * door does not rebuild are held in keptLines from reading to writing. The file has no logon time,
 * call count or last call date; the first comes from the clock and the others are fixed values.
 */
#include "dropfiles/drop_file.h"
#include "dropfiles/drop_rules.h"
#include "dropfiles/formats.h"
#include "records/caller_record.h"
#include "records/door_state.h"

namespace {

constexpr int16_t kDorinfoLines = 13;

// Lines 11 and 12 go back with a blank where a sign would stand.
std::string SignPlaced(int32_t value) {
  // 30 becomes " 30" and -5 stays "-5", so the digits start in the same column.
  return value < 0 ? NumberText(value) : " " + NumberText(value);
}

}  // namespace

void StoreDorinfoDef(const std::vector<std::string>& lines, const std::string& path) {
  auto line = [&](size_t n) -> const std::string& { return LineOf(lines, n); };
  CallerRecord& c = caller;
  c.keptLines = lines;

  c.bbsName = line(1);
  c.commPortText = line(4);
  // "2400 BAUD,N,8,1" gives "2400". Without a blank connectSpeed is not set here at all and keeps
  // its earlier value.
  size_t blank = line(5).find(' ');
  if (blank != std::string::npos) door.connectSpeed = Left(line(5), blank);
  // COM0 is a local call; any port but COM1 .. COM4 is taken as 1.
  door.commPort = 1;
  for (int16_t port = 1; port <= 4; ++port)
    if (line(4) == "COM" + std::to_string(port)) door.commPort = port;
  if (line(4) == "COM0") door.connectSpeed = "LOCAL";
  c.firstName = line(7);
  c.lastName = line(8);
  c.city = line(9);
  c.graphicsText = line(10);
  door.colourOn = line(10) == "0" ? 0 : -1;
  c.securityLevel = Number32(line(11));
  c.minutesLeftAtEntry = Number16(line(12));
  c.userName = c.firstName + " " + c.lastName;

  // The node is the digit of DORINFO1.DEF; DORINFO.DEF has none and is node 1.
  c.nodeNumber = Number32(Mid(Right(path, 12), 8, 1));
  // Right(path, 12) of a path ending in DORINFO7.DEF has the 7 as its eighth character. With
  // \DORINFO.DEF that character is the O, which reads as 0 and is raised to 1 here.
  if (c.nodeNumber < 1) c.nodeNumber = 1;

  door.localDisplay = -1;
  // Must follow the COM0 test, so that a local call has LOCAL in both speeds.
  door.lockedSpeed = door.connectSpeed;
  SetLogonFromClock();
  c.timesOn = 1;
  c.lastCallDate = "01-01-80";
}

std::vector<std::string> DorinfoDefLines() {
  const CallerRecord& c = caller;
  auto kept = [&](size_t n) -> const std::string& { return LineOf(c.keptLines, n); };
  std::vector<std::string> out = {
      c.bbsName,
      kept(2),
      kept(3),
      door.localMode == 1 ? "COM0" : c.commPortText,
      kept(5),
      kept(6),
      c.firstName,
      c.lastName,
      c.city,
      c.graphicsText,
      SignPlaced(c.securityLevel),
      SignPlaced(door.minutesLeft),
  };
  // The last line is optional and is written only if it had text, so a file of 12 lines stays at
  // 12.
  if (!kept(13).empty()) out.push_back(kept(13));
  return out;
}

void ReadDorinfoDef() {
  StoreDorinfoDef(ReadFormatLines(DorinfoDef, 40, kDorinfoLines), door.dropFilePath);
}

void WriteDorinfoDef() {
  WriteDropLines(door.dropFilePath, DorinfoDefLines());
}
