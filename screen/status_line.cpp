#include "screen/status_line.h"

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "records/drop_format.h"
#include "screen/text_output.h"

namespace {

constexpr uint8_t kBar = 0x70;       // black on grey
constexpr uint8_t kNode = 0x4E;      // yellow on red
constexpr uint8_t kBlinking = 0xF0;  // blinking black on grey
constexpr char kArrowUp = 24, kArrowDown = 25, kArrowRight = 26, kArrowLeft = 27;

// Writes texts cell by cell along one row, as the video memory takes them.
class RowWriter {
 public:
  RowWriter(ScreenModel& screen, int row) : screen_(screen), row_(row) {}
  RowWriter& At(int column) {
    column_ = column;
    return *this;
  }
  RowWriter& Put(const std::string& text, uint8_t attr = kBar) {
    for (char c : text) screen_.PutCell(row_, column_++, static_cast<uint8_t>(c), attr);
    return *this;
  }
  int Column() const { return column_; }

 private:
  ScreenModel& screen_;
  int row_;
  int column_ = 1;
};

bool PcboardFormat() {
  return door.dropFormat == PcboardSys || door.dropFormat == UsersSys;
}

// Right-aligned in `width` columns, with a comma between thousands when `commas`;
// a wider value takes the room it needs.
std::string Masked(int32_t value, size_t width, bool commas) {
  std::string digits = std::to_string(value < 0 ? -static_cast<int64_t>(value) : value);
  if (commas)
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  if (value < 0) digits.insert(0, "-");
  return digits.size() < width ? std::string(width - digits.size(), ' ') + digits : digits;
}

// A minute count ending in column 73: "###", or "####" above 999.
void PutMinutes(RowWriter& row, int32_t minutes) {
  bool wide = minutes > 999;
  row.At(wide ? 70 : 71).Put(Masked(minutes, wide ? 4 : 3, false));
}

std::string TimesOnText(int32_t timesOn) {
  if (timesOn > 9999) return Masked(timesOn, 6, true);
  if (timesOn > 999) return Masked(timesOn, 5, true);
  if (timesOn > 99) return Masked(timesOn, 3, false);
  if (timesOn > 9) return Masked(timesOn, 2, false);
  return PrintedNumber(timesOn);
}

// Both rows blank in black on grey, the node number in yellow on red at the start
// of row 24 (two columns at least); gives the writer of row 24 after the node.
RowWriter BeginRows(ScreenModel& screen) {
  screen.SetWindow(1, 25);
  screen.ShowCursor(false);
  for (int row = 24; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) screen.PutCell(row, column, ' ', kBar);
  std::string node = std::to_string(caller.nodeNumber);
  if (caller.nodeNumber < 10) node += ' ';
  RowWriter row24(screen, 24);
  row24.Put(node, kNode);
  return row24;
}

void EndRows(ScreenModel& screen) {
  screen.SetWindow(1, 23);
  screen.SetColour(15, 0);
  screen.MoveCursor(door.cursorRow, door.cursorColumn);
  screen.ShowCursor(true);
}

// The speed shown for the call. A call FD made remote against the drop file's
// local mark keeps "LOCAL" for the write-back; it shows the rate the BBS set
// (the locked speed), or the one BBSes give a telnet caller.
std::string SpeedShown() {
  if (door.localMode == 1 || door.connectSpeed != "LOCAL") return door.connectSpeed;
  const std::string& locked = door.lockedSpeed;
  const bool rate = !locked.empty() && locked.find_first_not_of("0123456789") == std::string::npos &&
                    locked.find_first_not_of('0') != std::string::npos;
  return rate ? locked : "38400";
}

void DrawDetails(ScreenModel& screen) {
  RowWriter row24 = BeginRows(screen);
  std::string speed = SpeedShown();
  if (door.localMode == 0 && caller.errorCorrecting != 0) speed += "E";
  row24.Put("(" + speed + ") " + caller.userName);

  std::string title = programName + programVersion;
  int titleColumn = (79 - static_cast<int>(title.size())) / 2;
  if (row24.Column() > titleColumn) titleColumn = row24.Column() + 2;
  row24.At(titleColumn).Put(title);
  PutMinutes(row24, caller.minutesUsed);
  if (PcboardFormat()) row24.At(74).Put(caller.pcbSysopFlag, kBlinking);
  row24.At(75).Put(caller.logonTime);

  RowWriter row25(screen, 25);
  row25.At(1).Put(door.ansiOn == -1 ? "G" : "A");
  row25.At(3).Put("(" + caller.lastCallDate + ")  ");
  // The door keeps no second security figure; the field shows 0. A drop file
  // that gives a role in place of a level has it shown.
  row25.At(15).Put(caller.securityRole.empty() ? "Sec(0)=" + std::to_string(caller.securityLevel)
                                               : "Sec=" + caller.securityRole);
  row25.At(27).Put("Times On=" + TimesOnText(caller.timesOn) +
                   "  Up:Dn=" + std::to_string(caller.totalUploads) + ":" +
                   std::to_string(caller.totalDownloads));
  row25.At(60).Put("HOME=Help");
  PutMinutes(row25, door.minutesLeft);
  row25.At(75).Put(TimeText().substr(0, 5));
  EndRows(screen);
}

void DrawLegend(ScreenModel& screen) {
  RowWriter row24 = BeginRows(screen);
  auto arrow = [](char glyph, const char* meaning) { return std::string(1, glyph) + meaning; };
  if (PcboardFormat()) {
    row24.Put("ALT-N = NEXT   ALT-X = DOS    " + arrow(kArrowUp, " = Time+   ") +
              arrow(kArrowDown, " = Time-   ") + arrow(kArrowRight, " = Level+   ") +
              arrow(kArrowLeft, " = Level-"));
  } else {
    row24.Put(" " + arrow(kArrowUp, " = Add Time     ") +
              arrow(kArrowDown, " = Subtract Time     ") + arrow(kArrowRight, " = Add Level     ") +
              arrow(kArrowLeft, " = Subtract Level "));
  }
  auto mark = [](int16_t flag) { return std::string(flag == -1 ? "Y" : "N"); };
  RowWriter row25(screen, 25);
  row25.Put("  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat");
  row25.At(12).Put(mark(door.printerOn));
  row25.At(24).Put(mark(door.pageBell));
  row25.At(47).Put(mark(door.callerAlarm));
  EndRows(screen);
}

struct MinuteCounts {
  int16_t inDoor = 0, used = 0, left = 0;
};

MinuteCounts MinuteCountsAt(int32_t now) {
  MinuteCounts counts;
  if (door.doorStartMinute > now) now += 1440;  // the door started before midnight
  counts.inDoor = static_cast<int16_t>(now - door.doorStartMinute);
  int32_t used = now - caller.logonMinute;
  if (used < 0) used += 1440;
  counts.used = static_cast<int16_t>(used);
  int32_t left = int32_t{caller.minutesLeftAtEntry} - door.sysopTimeAdjust - counts.inDoor;
  counts.left = static_cast<int16_t>(left < 1 ? 0 : left);
  return counts;
}

// The minute and the versions of rows 24 and 25 right after the details were
// last drawn on the local screen.
struct Drawn {
  bool valid = false;
  int32_t minute = 0;
  uint32_t row24 = 0, row25 = 0;
} lastDrawn;

}  // namespace

void UpdateStatusLine() {
  CountMinutes();
  if (door.localDisplay != -1) return;
  ScreenModel& screen = Os().console().screen();
  DrawDetails(screen);
  door.statusHelpShown = 0;
  lastDrawn = {true, SecondsOfDay() / 60, screen.RowVersion(24), screen.RowVersion(25)};
}

void CountMinutes() {
  MinuteCounts counts = MinuteCountsAt(SecondsOfDay() / 60);
  door.minutesInDoor = counts.inDoor;
  caller.minutesUsed = counts.used;
  door.minutesLeft = counts.left;
}

bool StatusLineUpToDate(int32_t secondsOfDay) {
  int32_t minute = secondsOfDay / 60;
  MinuteCounts counts = MinuteCountsAt(minute);
  if (counts.inDoor != door.minutesInDoor || counts.used != caller.minutesUsed ||
      counts.left != door.minutesLeft)
    return false;
  if (door.localDisplay != -1) return true;
  const ScreenModel& shown = Os().console().screen();
  return door.statusHelpShown == 0 && lastDrawn.valid && lastDrawn.minute == minute &&
         lastDrawn.row24 == shown.RowVersion(24) && lastDrawn.row25 == shown.RowVersion(25);
}

void ResetStatusLine() {
  lastDrawn = Drawn{};
}

void ToggleStatusHelp() {
  if (door.statusHelpShown == 0) {
    door.statusHelpShown = 1;
    if (door.localDisplay == -1) DrawLegend(Os().console().screen());
  } else {
    door.statusHelpShown = 0;
    if (door.localDisplay == -1) UpdateStatusLine();
  }
}

void StatusLineNote(const std::string& text) {
  ScreenModel& screen = Os().console().screen();
  screen.SetWindow(1, 25);
  screen.ShowCursor(false);
  for (int column = 1; column <= 80; ++column) screen.PutCell(25, column, ' ', kBar);
  RowWriter(screen, 25).Put(text.substr(0, 80));
  EndRows(screen);
}
