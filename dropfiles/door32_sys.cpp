#include "dropfiles/drop_file.h"
#include "dropfiles/drop_rules.h"
#include "dropfiles/formats.h"
#include "records/caller_record.h"
#include "records/door_state.h"

namespace {

constexpr int16_t kDoor32Lines = 11;

}  // namespace

void StoreDoor32Sys(const std::vector<std::string>& lines) {
  auto line = [&](size_t n) -> const std::string& { return LineOf(lines, n); };
  CallerRecord& c = caller;

  door.commType = Number32(line(1));
  door.connectSpeed = line(3);
  door.lockedSpeed = line(3);
  // Keeps the speed as the file has it, even when connectSpeed becomes LOCAL below.
  c.baudText = line(3);
  if (door.commType == 0) {
    door.commPort = 0;
    door.connectSpeed = "LOCAL";
  } else {
    // Any port but 0 gives the door a line; the descriptor says which.
    door.commPort = 1;
    door.lineHandedOver = -1;
    door.lineHandle = Number32(line(2));
  }
  c.bbsName = line(4);
  c.userRecordNumber = Number16(line(5));
  c.userName = line(6);
  c.aliasName = line(7);
  c.securityLevel = Number32(line(8));
  c.minutesLeftAtEntry = Number16(line(9));
  // Any emulation number from 1 up counts as ANSI, so 4 gives -1 just as 1 does.
  door.ansiOn = Number16(line(10)) >= 1 ? -1 : 0;
  door.colourOn = door.ansiOn;
  c.nodeNumber = Number16(line(11));
  door.localDisplay = -1;
  SetLogonFromClock();
}

void ReadDoor32Sys() {
  StoreDoor32Sys(ReadFormatLines(Door32Sys, 140, kDoor32Lines));
}
