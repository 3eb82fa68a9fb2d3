/*
 * Turns the lines of a TRIBBS.SYS into the shared caller and door records and back again. The
 * store keeps the raw lines beside the parsed values, and TribbsSysLines takes from them what the
 * records lack or hold more narrowly. Its result has 18 lines however short the file was.
 */
#include "dropfiles/drop_file.h"
#include "dropfiles/drop_rules.h"
#include "dropfiles/formats.h"
#include "records/caller_record.h"
#include "records/door_state.h"

namespace {

constexpr int16_t kTribbsLines = 18;

}  // namespace

// The lines arrive untrimmed: TRIBBS.SYS values keep their blanks, except the
// flags and the two lines trimmed below.
void StoreTribbsSys(const std::vector<std::string>& lines) {
  auto line = [&](size_t n) -> const std::string& { return LineOf(lines, n); };
  CallerRecord& c = caller;
  c.keptLines = lines;

  c.userRecordNumber = Number32(line(1));
  c.userName = line(2);
  size_t blank = line(2).find(' ');
  // "JOHN SMITH" has its blank at index 4, which gives "JOHN". Without a blank, firstName keeps
  // what it held before.
  if (blank != std::string::npos) c.firstName = Left(line(2), blank);
  c.password = line(3);
  c.securityLevel = Number32(line(4));
  c.expertMode = TrimBlanks(line(5));
  door.ansiOn = YesNo(TrimBlanks(line(6)));
  c.minutesLeftAtEntry = Number16(line(7));
  c.homePhone = line(8);
  c.city = line(9);
  c.birthDate = line(10);
  c.nodeNumber = Number32(line(11));
  door.commPort = Number16(line(12));
  // The comparison is exact, so a "0" with a blank after it is not local.
  door.connectSpeed = line(13) == "0" ? "LOCAL" : line(13);
  // Needs connectSpeed set just above: with "2400" and "0" the locked speed becomes "2400", and
  // that is what goes back instead of the "0".
  door.lockedSpeed = line(14) == "0" ? door.connectSpeed : line(14);
  c.errorCorrecting = YesNo(TrimBlanks(line(16)));
  c.bbsName = line(17);
  if (c.keptLines.size() >= 18) c.keptLines[17] = TrimBlanks(c.keptLines[17]);

  door.localDisplay = -1;
  SetLogonFromClock();
  c.timesOn = 1;
  c.lastCallDate = "01-01-80";
}

std::vector<std::string> TribbsSysLines() {
  const CallerRecord& c = caller;
  auto kept = [&](size_t n) -> const std::string& { return LineOf(c.keptLines, n); };
  return {
      NumberText(c.userRecordNumber),
      c.userName,
      c.password,
      NumberText(c.securityLevel),
      c.expertMode,
      FlagText(door.ansiOn),
      NumberText(door.minutesLeft),
      c.homePhone,
      c.city,
      c.birthDate,
      NumberText(c.nodeNumber),
      NumberText(Number32(kept(12))),  // the port as given, wider than the door's
      door.connectSpeed == "LOCAL" ? "0" : door.connectSpeed,
      door.lockedSpeed == "LOCAL" ? "0" : door.lockedSpeed,
      kept(15),
      FlagText(c.errorCorrecting),
      c.bbsName,
      kept(18),
  };
}

void ReadTribbsSys() {
  StoreTribbsSys(ReadFormatLines(TribbsSys, 73, kTribbsLines, false));
}

void WriteTribbsSys() {
  WriteDropLines(door.dropFilePath, TribbsSysLines());
}
