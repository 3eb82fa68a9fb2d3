/*
 * Reads CALLINFO.BBS into the caller and door records and writes it back from them. The lines as
 * read are kept in the caller record, and the writer falls back on them for lines that are not
 * stored or are stored in a changed form. The read must therefore come first, and the kept lines
 * must survive until the write.
 */
#include <array>
#include <utility>

#include "dropfiles/drop_file.h"
#include "dropfiles/drop_rules.h"
#include "dropfiles/formats.h"
#include "records/caller_record.h"
#include "records/door_state.h"

namespace {

constexpr int16_t kCallinfoLines = 36;

// Line 2 is a code for the speed.
constexpr std::array<std::pair<const char*, const char*>, 6> kSpeedCodes = {{
    {"0", "2400"},
    {"1", "300"},
    {"2", "1200"},
    {"3", "9600"},
    {"4", "19200"},
    {"5", "LOCAL"},
}};

}  // namespace

void StoreCallinfoBbs(const std::vector<std::string>& lines) {
  auto line = [&](size_t n) -> const std::string& { return LineOf(lines, n); };
  CallerRecord& c = caller;
  c.keptLines = lines;

  c.userName = line(1);
  // The raw text stands unless a code matches, so "3" becomes 9600 while "14400" stays as it is.
  door.connectSpeed = line(2);
  for (const auto& [code, speed] : kSpeedCodes)
    if (line(2) == code) door.connectSpeed = speed;
  c.city = line(3);
  c.securityLevel = Number32(line(4));
  c.minutesLeftAtEntry = Number16(line(5));
  c.graphicsText = line(6);
  door.colourOn = line(6) == "COLOR" ? -1 : 0;
  c.password = line(7);
  c.userRecordNumber = Number32(line(8));
  c.minutesUsed = Number16(line(9));
  c.logonTime = TrimBlanks(Left(line(11), 5));
  c.logonMinute = MinutesOfTime(c.logonTime);
  c.conferenceText = line(12);
  c.filesDownloadedToday = Number32(line(13));
  c.maxDailyDownloadK = Number32(line(14));
  c.dailyDownloadK = Number32(line(15));
  c.homePhone = line(17);
  c.lastCallDate = Left(line(18), 8);
  for (char& ch : c.lastCallDate)
    if (ch == '/') ch = '-';
  c.expertMode = line(19);
  c.defaultProtocol = line(20);
  c.lastNewFilesScan = line(21);
  c.timesOn = Number32(line(22));
  c.screenLength = Number32(line(23));
  c.totalUploads = Number32(line(25));
  c.totalDownloads = Number32(line(26));
  if (UpperCase(line(28)) == "LOCAL") door.connectSpeed = "LOCAL";
  c.commPortText = line(29);
  door.commPort = 0;
  // Only COM1 to COM4 count, with or without a colon. "COM5:" leaves the port at 0 and so makes
  // the call local.
  for (int16_t port = 1; port <= 4; ++port) {
    std::string name = "COM" + std::to_string(port);
    if (line(29) == name || line(29) == name + ":") door.commPort = port;
  }
  if (door.commPort == 0) door.connectSpeed = "LOCAL";
  c.birthDate = line(30);

  c.nodeNumber = 1;
  if (!line(31).empty()) door.lockedSpeed = line(31);
  if (Contains(line(33), "MNP")) c.errorCorrecting = -1;
  // An empty, zero or negative node ends up as 1, and 1 is then written back.
  if (!line(35).empty()) {
    c.nodeNumber = Number32(line(35));
    if (c.nodeNumber < 1) c.nodeNumber = 1;
  }
  door.localDisplay = -1;
}

std::vector<std::string> CallinfoBbsLines() {
  const CallerRecord& c = caller;
  auto kept = [&](size_t n) -> const std::string& { return LineOf(c.keptLines, n); };
  std::string speedLine = door.connectSpeed;
  for (const auto& [code, speed] : kSpeedCodes)
    if (door.connectSpeed == speed) speedLine = code;
  return {
      c.userName,
      speedLine,
      c.city,
      NumberText(c.securityLevel),
      NumberText(door.minutesLeft),
      c.graphicsText,
      c.password,
      NumberText(c.userRecordNumber),
      NumberText(c.minutesUsed),
      kept(10),
      kept(11),
      c.conferenceText,
      NumberText(c.filesDownloadedToday),
      NumberText(c.maxDailyDownloadK),
      NumberText(c.dailyDownloadK),
      NumberText(Number32(kept(16))),
      c.homePhone,
      kept(18),
      c.expertMode,
      c.defaultProtocol,
      c.lastNewFilesScan,
      NumberText(c.timesOn),
      NumberText(c.screenLength),
      kept(24),
      NumberText(c.totalUploads),
      NumberText(c.totalDownloads),
      kept(27),
      kept(28),
      c.commPortText,
      c.birthDate,
      door.lockedSpeed,
      kept(32),
      kept(33),
      kept(34),
      NumberText(c.nodeNumber),
      kept(36),
  };
}

void ReadCallinfoBbs() {
  StoreCallinfoBbs(ReadFormatLines(CallinfoBbs, 20, kCallinfoLines));
}

void WriteCallinfoBbs() {
  WriteDropLines(door.dropFilePath, CallinfoBbsLines());
}
