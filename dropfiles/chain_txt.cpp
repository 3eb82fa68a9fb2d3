// The formats that are read but not written back themselves: CHAIN.TXT,
// USERINFO.DAT (whose values go back through its DOOR.SYS) and GTUSER.BBS.
#include <algorithm>

#include "dropfiles/drop_file.h"
#include "dropfiles/drop_rules.h"
#include "dropfiles/formats.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "records/caller_record.h"
#include "records/config_file.h"
#include "records/door_state.h"

namespace {

constexpr int16_t kChainLines = 29;
constexpr int16_t kUserinfoLines = 19;

}  // namespace

void StoreChainTxt(const std::vector<std::string>& lines) {
  auto line = [&](size_t n) -> const std::string& { return LineOf(lines, n); };
  CallerRecord& c = caller;
  c.userName = line(3);
  c.lastCallDate = line(8);
  c.securityLevel = Number32(line(11));
  if (Contains(line(14), "1")) door.colourOn = -1;
  c.minutesLeftAtEntry = Wrap16(Number32(line(16)) / 60);
  door.connectSpeed = Contains(line(20), "KB") ? "LOCAL" : line(20);
  door.commPort = Number16(line(21));
  c.totalUploads = Number32(line(27));
  c.totalDownloads = Number32(line(29));
  c.nodeNumber = 1;
  door.localDisplay = -1;
}

void ReadChainTxt() {
  StoreChainTxt(ReadFormatLines(ChainTxt, 130, kChainLines));
}

void StoreUserinfoDat(const std::vector<std::string>& lines) {
  auto line = [&](size_t n) -> const std::string& { return LineOf(lines, n); };
  CallerRecord& c = caller;
  c.userName = line(1);
  door.connectSpeed = line(2);
  c.ansiNgText = line(4);
  c.errorCorrecting = line(5) == "Y" ? 1 : 0;
  c.logonTime = TrimBlanks(Left(line(6), 5));
  c.logonMinute = MinutesOfTime(c.logonTime);
  c.minutesLeftAtEntry = Number16(line(8));
  c.aliasName = line(15);
  c.lastNewFilesScan = line(19);
}

void ReadUserinfoDat() {
  StoreUserinfoDat(ReadFormatLines(UserinfoDat, 75, kUserinfoLines));
}

void ReadGtuserConfigLines() {
  std::string text;
  if (ConfigFileOpen() && ReadConfigLine(text)) door.commPort = Number16(text);
  if (ConfigFileOpen() && ReadConfigLine(text)) caller.nodeNumber = Number32(text);
  if (door.commPort < 1) door.commPort = 1;
  if (caller.nodeNumber < 1) caller.nodeNumber = 1;
}

namespace {

// The level letter: z..a 1..26, Z..A 27..52, 9..0 53..62, anything else 63.
int32_t GtuserLevel(const std::string& line) {
  int c = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
  if (c >= 'a' && c <= 'z') return 123 - c;
  if (c >= 'A' && c <= 'Z') return 117 - c;
  if (c >= '0' && c <= '9') return 110 - c;
  return 63;
}

}  // namespace

void StoreGtuserBbs(const std::string& firstLine) {
  const std::string line = TrimBlanks(firstLine);
  CallerRecord& c = caller;
  c.securityLevel = GtuserLevel(line);

  // The first nine blanks, positions from 1, 0 where there is none; the seventh
  // is looked for from two characters after the sixth.
  auto blankFrom = [&](size_t start) -> size_t {
    size_t at = start >= 1 && start <= line.size() ? line.find(' ', start - 1) : std::string::npos;
    return at == std::string::npos ? 0 : at + 1;
  };
  size_t blanks[10] = {};
  blanks[1] = blankFrom(1);
  for (int k = 2; k <= 9; ++k) blanks[k] = blankFrom(blanks[k - 1] + (k == 7 ? 2 : 1));
  // Field k runs from blank k-1 up to blank k. A missing blank gives a field
  // that starts at 0 or runs backwards: the line is not a GTUSER.BBS line.
  auto field = [&](int k) {
    if (blanks[k - 1] < 1 || blanks[k] < blanks[k - 1])
      ThrowRuntimeError(5, "GTUSER.BBS has fewer than nine fields");
    return TrimBlanks(Mid(line, blanks[k - 1], blanks[k] - blanks[k - 1]));
  };

  c.firstName = field(2);
  c.lastName = field(3);
  if (c.lastName == ";") c.lastName = " ";
  c.userName = c.firstName + " " + c.lastName;

  std::string speed = field(5);
  size_t comma = speed.find(',');
  if (comma != std::string::npos) {
    door.lockedSpeed = TrimBlanks(Left(speed, comma));
    door.connectSpeed = TrimBlanks(speed.substr(comma + 1));
  } else {
    door.connectSpeed = speed;
  }
  if (Contains(speed, "LOCAL")) door.connectSpeed = "LOCAL";

  if (field(6) == "ANSI") door.colourOn = -1;
  c.lastCallDate = field(7);
  int16_t minutesLeft = Number16(field(8));
  int16_t minuteLimit = Number16(field(9));
  c.logonTime = Right(line, 5);
  c.logonMinute = MinutesOfTime(c.logonTime);

  // The minutes since the BBS wrote the file as it opened the door. A time past
  // the clock's is yesterday's (a day of minutes must not be given), unless the
  // file's date is today: then it is no time at all.
  int32_t passed = SecondsOfDay() / 60 - c.logonMinute;
  const LocalTime now = Os().clock().Now();
  const std::string& date = c.lastCallDate;  // MM-DD-YY
  const bool today = date.size() == 8 && Number16(Left(date, 2)) == now.month &&
                     Number16(Mid(date, 4, 2)) == now.day &&
                     Number16(Right(date, 2)) == now.year % 100;
  if (passed < 0) passed = today ? 0 : passed + 1440;
  c.minutesLeftAtEntry = Wrap16(std::min(minutesLeft, minuteLimit) - passed);
  door.localDisplay = -1;
}

void ReadGtuserBbs() {
  StoreGtuserBbs(LineOf(ReadFormatLines(GtuserBbs, 45, 1), 1));
}
