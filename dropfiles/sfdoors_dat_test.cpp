/*
 * Runs SFDOORS.DAT through reading and writing with a fake clock and a test directory, checking
 * both the records and the lines that come back. The tables change single lines of the sample,
 * numbered from 1, while the returned lines are indexed from 0.
 */
#include "dropfiles/drop_file_test_support.h"
#include "dropfiles/formats.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(DropFileTest, SfdoorsSampleIsReadAndComesBackAsItWas) {
  dir.Write("SFDOORS.DAT", Sample("SFDOORS.DAT"));
  // Five minutes later than the 14:15 in the sample, so the checks below can tell the clock's time
  // from the file's.
  fake.clock_.Set(1994, 6, 15, 14, 20);
  ReadAsStartup("SFDOORS.DAT");
  EXPECT_EQ(door.dropFormat, SfdoorsDat);
  EXPECT_EQ(caller.userRecordNumber, 17);
  EXPECT_EQ(caller.userName, "JOHN SMITH");
  EXPECT_EQ(caller.firstName, "JOHN");
  EXPECT_EQ(door.connectSpeed, "2400");
  EXPECT_EQ(door.commPort, 2);
  EXPECT_EQ(caller.minutesLeftAtEntry, 45);
  EXPECT_EQ(door.ansiOn, -1);
  EXPECT_EQ(door.colourOn, -1);
  EXPECT_EQ(caller.securityLevel, 30);
  EXPECT_EQ(caller.timeAllowed, 60);
  EXPECT_EQ(caller.errorCorrecting, 1);
  EXPECT_EQ(caller.nodeNumber, 1);
  EXPECT_EQ(caller.city, "PHOENIX, AZ");
  EXPECT_EQ(door.localDisplay, -1);
  EXPECT_EQ(caller.timesOn, 1);
  EXPECT_EQ(caller.lastCallDate, "06-15-94");
  // The logon shown comes from the file; the minutes used count from the door's start.
  EXPECT_EQ(caller.logonSeconds, 51300);
  EXPECT_EQ(caller.logonTime, "14:15");
  EXPECT_EQ(caller.logonMinute, 14 * 60 + 20);

  door.minutesLeft = 45;
  ASSERT_TRUE(WriteDropFile());
  EXPECT_EQ(dir.Read("SFDOORS.DAT"), Sample("SFDOORS.DAT"));
}

TEST_F(DropFileTest, SfdoorsSpeedAndFlags) {
  struct Case {
    const char* line5;
    const char* line10;
    const char* line21;
    const char* speed;
    int16_t ansi;
    const char* written5;
    const char* written21;
  } cases[] = {
      {"0", "FALSE", "True", "LOCAL", 0, "0", "TRUE"},
      {"2400", "true", "FALSE", "2400", -1, "2400", "FALSE"},
      {"", "TRUE", "YES", "LOCAL", -1, "0", "FALSE"},
      {"KB", "TRUE", "TRUE", "LOCAL", -1, "0", "TRUE"},
  };
  for (const Case& c : cases) {
    // The store only ever switches the ANSI and colour flags on, so without a reset a FALSE case
    // after a TRUE one would still see -1.
    ResetAllRecords();
    Lines back = RoundTrip(
        "SFDOORS.DAT", SampleWith("SFDOORS.DAT", {{5, c.line5}, {10, c.line10}, {21, c.line21}}));
    EXPECT_EQ(door.connectSpeed, c.speed) << c.line5;
    EXPECT_EQ(door.ansiOn, c.ansi) << c.line10;
    EXPECT_EQ(door.colourOn, c.ansi) << c.line10;
    EXPECT_EQ(back[4], c.written5);
    EXPECT_EQ(back[9], c.line10);
    EXPECT_EQ(back[20], c.written21);
  }
}

// Hours and minutes are whole divisions without padding: 86399 gives 23 and a rest of 3599, which
// is 59 minutes, and 32400 gives "9:0". An empty line counts as zero seconds.
TEST_F(DropFileTest, SfdoorsLogonSecondsBecomeHoursAndMinutes) {
  struct Case {
    const char* line15;
    const char* logon;
    const char* written;
  } cases[] = {{"32400", "9:0", "32400"},
               {"51300", "14:15", "51300"},
               {"86399", "23:59", "86399"},
               {"", "0:0", "0"}};
  for (const Case& c : cases) {
    ResetAllRecords();
    Lines back = RoundTrip("SFDOORS.DAT", SampleWith("SFDOORS.DAT", {{15, c.line15}}));
    EXPECT_EQ(caller.logonTime, c.logon) << c.line15;
    EXPECT_EQ(back[14], c.written);
  }
}

TEST_F(DropFileTest, SfdoorsLastLineGoesBackOnlyWhenItWasThere) {
  Lines back = RoundTrip("SFDOORS.DAT", SampleWith("SFDOORS.DAT", {{33, "EXTRA"}}, 33));
  ASSERT_EQ(back.size(), 33u);
  EXPECT_EQ(back[32], "EXTRA");
  ResetAllRecords();
  EXPECT_EQ(RoundTrip("SFDOORS.DAT", SampleWith("SFDOORS.DAT", {})).size(), 32u);
}

}  // namespace
