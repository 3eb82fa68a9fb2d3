/*
 * Turns the 52 lines of DOOR.SYS into the caller and door records and builds them again when the
 * door ends. Texts the door interprets, such as the port, speed and graphics lines, are also kept
 * as read, so the file gets them back unchanged. Numbers and flags are rebuilt from their parsed
 * values and may return in another form. The minutes written are door.minutesLeft, not the minutes
 * read at entry.
 */
#include "dropfiles/drop_file.h"
#include "dropfiles/drop_rules.h"
#include "dropfiles/formats.h"
#include "records/caller_record.h"
#include "records/door_state.h"

namespace {

// The last line StoreDoorSys asks for and the length of a full write: 32 fixed lines, 5 optional
// ones and 15 more.
constexpr int16_t kDoorSysLines = 52;

// Line 17 is MM/DD/YY; the door keeps MM-DD-YY.
std::string DashedDate(const std::string& line) {
  // "12/31/93" becomes "12-31-93". Only the positions of the digits count, so a date that already
  // has dashes passes unchanged and a file the door has written can be read again.
  return Mid(line, 1, 2) + "-" + Mid(line, 4, 2) + "-" + Right(line, 2);
}

}  // namespace

void StoreDoorSys(const std::vector<std::string>& lines) {
  auto line = [&](size_t n) -> const std::string& { return LineOf(lines, n); };
  CallerRecord& c = caller;

  // baudText goes back to the file, while connectSpeed may be replaced by LOCAL just below.
  c.baudText = line(2);
  door.connectSpeed = line(2);
  // Line 1 after line 2: a port that is not COM1: .. COM4: leaves the call local.
  c.commPortText = line(1);
  // Zero means no port was recognised. The comparison is exact, so "COM2" without its colon and
  // "com2:" both stay at 0.
  door.commPort = 0;
  for (int16_t port = 1; port <= 4; ++port)
    if (line(1) == "COM" + std::to_string(port) + ":") door.commPort = port;
  if (door.commPort == 0) door.connectSpeed = "LOCAL";

  c.dataBits = Number32(line(3));
  c.nodeNumber = Number32(line(4));
  door.lockedSpeed = line(5);
  door.localDisplay = YesNo(line(6));
  door.printerOn = YesNo(line(7));
  door.pageBell = YesNo(line(8));
  door.callerAlarm = YesNo(line(9));
  c.userName = line(10);
  c.city = line(11);
  c.homePhone = line(12);
  c.dataPhone = line(13);
  c.password = line(14);
  c.securityLevel = Number32(line(15));
  c.timesOn = Number32(line(16));
  c.lastCallDate = DashedDate(line(17));
  c.secondsLeftText = line(18);
  // Kept as the value at entry; DoorSysLines writes door.minutesLeft in this place.
  c.minutesLeftAtEntry = Number16(line(19));
  c.graphicsText = line(20);
  // Only an exact "GR" turns colour on. "gr" leaves it off, yet returns to the file as "gr"
  // through graphicsText.
  door.colourOn = line(20) == "GR" ? -1 : 0;
  c.screenLength = Number32(line(21));
  c.expertMode = line(22);
  c.conferenceText = line(23);
  c.conferenceNumber = line(24);
  c.expirationDate = line(25);
  c.userRecordNumber = Number32(line(26));
  c.defaultProtocol = line(27);
  c.totalUploads = Number32(line(28));
  c.totalDownloads = Number32(line(29));
  c.dailyDownloadK = Number32(line(30));
  c.maxDailyDownloadK = Number32(line(31));
  c.birthDate = line(32);
  c.mainDirectory = line(33);
  c.genDirectory = line(34);
  c.dropSysopName = line(35);
  c.aliasName = line(36);
  c.eventTime = line(37);
  // Anything but "Y" is stored as 0 and goes back as "N", a lower-case "y" included.
  c.errorCorrecting = line(38) == "Y" ? 1 : 0;
  c.ansiNgText = line(39);
  c.recordLocking = line(40);
  c.bbsDefaultColour = Number32(line(41));
  c.timeCredits = Number32(line(42));
  c.lastNewFilesScan = line(43);
  c.logonTime = line(44);
  c.logonMinute = MinutesOfTime(c.logonTime);
  c.lastCallTime = line(45);
  c.maxDailyFiles = Number32(line(46));
  c.filesDownloadedToday = Number32(line(47));
  c.totalKUploaded = Number32(line(48));
  c.totalKDownloaded = Number32(line(49));
  c.userComment = line(50);
  c.doorsOpened = Number32(line(51));
  c.messagesLeft = Number32(line(52));

  if (c.logonTime.empty()) SetLogonFromClock();
}

// The order of the entries is the file format: entry n must be the value StoreDoorSys takes from
// line n + 1.
std::vector<std::string> DoorSysLines() {
  const CallerRecord& c = caller;
  std::vector<std::string> out = {
      c.commPortText,
      c.baudText,
      NumberText(c.dataBits),
      NumberText(c.nodeNumber),
      door.lockedSpeed,
      FlagText(door.localDisplay),
      FlagText(door.printerOn),
      FlagText(door.pageBell),
      FlagText(door.callerAlarm),
      c.userName,
      c.city,
      c.homePhone,
      c.dataPhone,
      c.password,
      NumberText(c.securityLevel),
      NumberText(c.timesOn),
      c.lastCallDate,
      c.secondsLeftText,
      NumberText(door.minutesLeft),
      c.graphicsText,
      NumberText(c.screenLength),
      c.expertMode,
      c.conferenceText,
      c.conferenceNumber,
      c.expirationDate,
      NumberText(c.userRecordNumber),
      c.defaultProtocol,
      NumberText(c.totalUploads),
      NumberText(c.totalDownloads),
      NumberText(c.dailyDownloadK),
      NumberText(c.maxDailyDownloadK),
      c.birthDate,
  };
  // Lines 33..37 go out while they are not empty; the first empty one ends the
  // file, so a short DOOR.SYS comes back short.
  for (const std::string* text :
       {&c.mainDirectory, &c.genDirectory, &c.dropSysopName, &c.aliasName, &c.eventTime}) {
    if (text->empty()) return out;
    out.push_back(*text);
  }
  std::vector<std::string> rest = {
      c.errorCorrecting == 1 ? "Y" : "N",
      c.ansiNgText,
      c.recordLocking,
      NumberText(c.bbsDefaultColour),
      NumberText(c.timeCredits),
      c.lastNewFilesScan,
      c.logonTime,
      c.lastCallTime,
      NumberText(c.maxDailyFiles),
      NumberText(c.filesDownloadedToday),
      NumberText(c.totalKUploaded),
      NumberText(c.totalKDownloaded),
      c.userComment,
      NumberText(c.doorsOpened),
      NumberText(c.messagesLeft),
  };
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

void ReadDoorSys() {
  StoreDoorSys(ReadFormatLines(DoorSys, 30, kDoorSysLines));
}

void WriteDoorSys() {
  WriteDropLines(door.dropFilePath, DoorSysLines());
}
