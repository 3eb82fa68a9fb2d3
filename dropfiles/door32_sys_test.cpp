/*
 * Reads DOOR32.SYS through start-up and checks the line hand-over, the emulation flags and the
 * caller's values. It also checks that the door leaves the file as it found it.
 */
#include "dropfiles/drop_file_test_support.h"
#include "dropfiles/formats.h"

namespace {

TEST_F(DropFileTest, Door32SampleIsReadAndNothingIsWrittenBack) {
  // The file is stored in lower case and asked for in upper case, so the lookup must ignore case.
  dir.Write("door32.sys", Sample("DOOR32.SYS"));
  ReadAsStartup("DOOR32.SYS");
  EXPECT_EQ(door.dropFormat, Door32Sys);
  EXPECT_EQ(door.commType, 2);
  EXPECT_EQ(door.lineHandedOver, -1);
  EXPECT_EQ(door.lineHandle, 5);
  EXPECT_EQ(door.commPort, 1);
  EXPECT_EQ(door.connectSpeed, "38400");
  EXPECT_EQ(door.localMode, 0);
  EXPECT_EQ(caller.bbsName, "Mystic BBS 1.12 A47");
  EXPECT_EQ(caller.userRecordNumber, 7);
  EXPECT_EQ(caller.userName, "John Smith");
  EXPECT_EQ(caller.firstName, "John");
  EXPECT_EQ(caller.aliasName, "Johnny");
  EXPECT_EQ(caller.securityLevel, 20);
  EXPECT_EQ(caller.minutesLeftAtEntry, 45);
  EXPECT_EQ(door.ansiOn, -1);
  EXPECT_EQ(door.colourOn, -1);
  EXPECT_EQ(caller.nodeNumber, 3);
  EXPECT_EQ(caller.logonTime, "12:00");  // none in the file: the clock's
  EXPECT_EQ(door.localDisplay, -1);

  door.minutesLeft = 10;
  ASSERT_TRUE(WriteDropFile());
  EXPECT_EQ(dir.Read("door32.sys"), Sample("DOOR32.SYS"));
  // Writing must not leave a second file beside the original, for instance one under the
  // upper-case name.
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

// A lineHandle of -1 is ambiguous: it is the reset value in the local rows, but was read from the
// file in the row with "-1". Only lineHandedOver tells the two apart. The row with "4" shows that
// emulation is a threshold and not a list of known values.
TEST_F(DropFileTest, Door32CommTypeAndEmulation) {
  struct Case {
    const char* line1;
    const char* line2;
    const char* line10;
    int16_t localMode;
    int16_t handedOver;
    int32_t lineHandle;
    int16_t ansiOn;
  } cases[] = {
      {"0", "5", "1", 1, 0, -1, -1},  // local: the handle does not count
      {"1", "7", "0", 0, -1, 7, 0},    {"2", "0", "4", 0, -1, 0, -1},
      {"2", "-1", "1", 0, -1, -1, -1},  // start-up says it is no descriptor
      {"3", "5", "2", 0, -1, 5, -1},    // none the door knows: start-up says so
      {"", "", "", 1, 0, -1, 0},
  };
  for (const Case& c : cases) {
    // A local row sets neither lineHandedOver nor lineHandle, so values left from an earlier row
    // would show through.
    ResetAllRecords();
    dir.Write("DOOR32.SYS", SampleWith("DOOR32.SYS", {{1, c.line1}, {2, c.line2}, {10, c.line10}}));
    ReadAsStartup("DOOR32.SYS");
    SCOPED_TRACE(c.line1);
    EXPECT_EQ(door.localMode, c.localMode);
    EXPECT_EQ(door.lineHandedOver, c.handedOver);
    EXPECT_EQ(door.lineHandle, c.lineHandle);
    EXPECT_EQ(door.ansiOn, c.ansiOn);
    EXPECT_EQ(door.colourOn, c.ansiOn);
  }
}

}  // namespace
