/*
 * Puts the global records and the fake platform into the state of a call under way, then drops the
 * output this caused, so a test sees only later bytes.
 */
#include "tests/sysop_fixture.h"

#include "records/caller_record.h"
#include "records/door_state.h"
#include "screen/screen_control.h"

void SysopTest::SetUpCall() {
  // Comes first, since it would wipe the fields set below.
  ResetAllRecords();
  programName = "Divquest";
  programVersion = " Ver 1.9";
  shortName = "Dvquest";
  door.ansiOn = -1;
  door.colourOn = -1;
  door.localDisplay = -1;
  door.connectSpeed = "38400";
  door.bbsSoftwareName = "Local";
  door.dropFormat = 3;
  door.escKey = "\x1b";
  LocalTime now = fake.clock_.Now();
  // Minutes since midnight, so noon gives 720; logonMinute takes the same value.
  door.doorStartMinute = static_cast<int16_t>(now.hour * 60 + now.minute);
  caller.logonMinute = door.doorStartMinute;
  caller.logonTime = FormatTime(now).substr(0, 5);
  caller.userName = "JOHN CALLER";
  caller.minutesLeftAtEntry = 60;
  caller.securityLevel = 10;
  caller.nodeNumber = 1;
  caller.timesOn = 5;
  caller.lastCallDate = "06/14/94";
  fake.console_.SetWindow(1, 23);
  fake.ConnectLine();
  DoorClearScreen(0);  // also draws the status line and counts the minutes
  TakeSent();
}
