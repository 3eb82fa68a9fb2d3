/*
 * Sends DOOR.SYS through reading and writing and compares both the records and the lines that come
 * back. Most cases change one line of the sample and use RoundTrip, whose optional last argument
 * is the minutes left when the file is written. Line numbers in the tables count from 1, while the
 * vectors of returned lines count from 0.
 */
#include "dropfiles/drop_file_test_support.h"
#include "dropfiles/formats.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(DropFileTest, DoorSysSampleIsReadAndComesBackAsItWas) {
  Lines original = SampleLines("DOOR.SYS");
  dir.Write("DOOR.SYS", Sample("DOOR.SYS"));
  ReadAsStartup("DOOR.SYS");

  EXPECT_EQ(door.dropFormat, DoorSys);
  EXPECT_EQ(door.commPort, 2);
  EXPECT_EQ(door.connectSpeed, "14400");
  EXPECT_EQ(door.lockedSpeed, "19200");
  EXPECT_EQ(door.localMode, 0);
  EXPECT_EQ(caller.nodeNumber, 1);
  EXPECT_EQ(door.localDisplay, -1);
  EXPECT_EQ(door.printerOn, 0);
  EXPECT_EQ(door.pageBell, -1);
  EXPECT_EQ(caller.userName, "JOHN SMITH");
  EXPECT_EQ(caller.firstName, "JOHN");
  EXPECT_EQ(caller.securityLevel, 30);
  EXPECT_EQ(caller.timesOn, 12);
  EXPECT_EQ(caller.lastCallDate, "12-31-93");
  EXPECT_EQ(caller.minutesLeftAtEntry, 45);
  EXPECT_EQ(door.colourOn, -1);
  EXPECT_EQ(caller.totalUploads, 4);
  EXPECT_EQ(caller.totalDownloads, 11);
  EXPECT_EQ(caller.errorCorrecting, 1);
  EXPECT_EQ(caller.logonTime, "14:05");
  EXPECT_EQ(caller.logonMinute, 845);
  EXPECT_EQ(caller.messagesLeft, 14);

  door.minutesLeft = 45;
  ASSERT_TRUE(WriteDropFile());
  Lines expected = original;
  expected[16] = "12-31-93";  // the one line the door rewrites in its own form
  EXPECT_EQ(dir.Read("DOOR.SYS"), CrLf(expected));
}

TEST_F(DropFileTest, DoorSysPortLineDecidesBetweenTheLineAndALocalCall) {
  struct Case {
    const char* line1;
    int16_t port;
    const char* speed;
  } cases[] = {
      {"COM2:", 2, "14400"}, {"COM4:", 4, "14400"}, {"COM2", 0, "LOCAL"},
      {"COM0:", 0, "LOCAL"}, {"com2:", 0, "LOCAL"}, {"", 0, "LOCAL"},
  };
  for (const Case& c : cases) {
    ResetAllRecords();
    Lines back = RoundTrip("DOOR.SYS", SampleWith("DOOR.SYS", {{1, c.line1}}));
    EXPECT_EQ(door.commPort, c.port) << c.line1;
    EXPECT_EQ(door.connectSpeed, c.speed) << c.line1;
    EXPECT_EQ(back[0], c.line1);
    EXPECT_EQ(back[1], "14400");
  }
}

// Numbers are parsed and printed anew: "0030" comes back as "30", "17.5" is rounded to "18", and
// "x" or an empty line gives "0". Texts keep their case but lose the blanks around them.
TEST_F(DropFileTest, DoorSysFlagsAndNumbersGoBackInTheDoorsForm) {
  struct Case {
    int line;
    const char* read;
    const char* written;
  } cases[] = {
      {20, "gr", "gr"},   {20, " GR ", "GR"}, {38, "Y", "Y"}, {38, "y", "N"},
      {3, "8", "8"},      {3, "x", "0"},      {6, "N", "N"},  {6, "", "N"},
      {15, "0030", "30"}, {26, "17.5", "18"}, {41, "", "0"},
  };
  for (const Case& c : cases) {
    ResetAllRecords();
    Lines back = RoundTrip("DOOR.SYS", SampleWith("DOOR.SYS", {{c.line, c.read}}));
    EXPECT_EQ(back.at(c.line - 1), c.written) << "line " << c.line << " " << c.read;
  }
  // The loop checks only the text written, so these two passes look at the flags behind it. " GR "
  // has lost its blanks by the time it is compared, and therefore turns colour on.
  ResetAllRecords();
  RoundTrip("DOOR.SYS", SampleWith("DOOR.SYS", {{20, "gr"}, {6, "N"}}));
  EXPECT_EQ(door.colourOn, 0);
  EXPECT_EQ(door.localDisplay, 0);
  ResetAllRecords();
  RoundTrip("DOOR.SYS", SampleWith("DOOR.SYS", {{20, " GR "}}));
  EXPECT_EQ(door.colourOn, -1);
}

TEST_F(DropFileTest, DoorSysComesBackAsLongAsItsPathLinesGo) {
  // 31 lines: line 32 is added empty; line 37 empty: 36 lines back.
  Lines back = RoundTrip("DOOR.SYS", SampleWith("DOOR.SYS", {}, 31));
  ASSERT_EQ(back.size(), 32u);
  EXPECT_EQ(back[31], "");
  Lines first31 = SampleLines("DOOR.SYS");
  first31.resize(31);
  first31[16] = "12-31-93";
  EXPECT_EQ(Lines(back.begin(), back.begin() + 31), first31);

  ResetAllRecords();
  back = RoundTrip("DOOR.SYS", SampleWith("DOOR.SYS", {{37, ""}}));
  EXPECT_EQ(back.size(), 36u);
  ResetAllRecords();
  back = RoundTrip("DOOR.SYS", SampleWith("DOOR.SYS", {{33, ""}}));
  EXPECT_EQ(back.size(), 32u);
}

TEST_F(DropFileTest, DoorSysMinutesLeftGoBackAsTheyAreNow) {
  // 45 minutes at entry, 12 spent in the door: the time keeping leaves 33.
  Lines back = RoundTrip("DOOR.SYS", SampleWith("DOOR.SYS", {{19, "45"}}), 33);
  EXPECT_EQ(caller.minutesLeftAtEntry, 45);
  EXPECT_EQ(back[18], "33");
}

// The seconds are dropped: 09:30:15 is stored as 09:30, minute 9 * 60 + 30 = 570.
TEST_F(DropFileTest, DoorSysWithoutALogonTimeTakesTheClock) {
  fake.clock_.SetTimeOfDay(9, 30, 15);
  Lines back = RoundTrip("DOOR.SYS", SampleWith("DOOR.SYS", {{44, ""}}));
  EXPECT_EQ(caller.logonTime, "09:30");
  EXPECT_EQ(caller.logonMinute, 570);
  EXPECT_EQ(back[43], "09:30");
}

TEST_F(DropFileTest, AnEmptyDoorSysIsALocalCallWithNothingKnown) {
  Lines back = RoundTrip("DOOR.SYS", "");
  EXPECT_EQ(caller.userName, "");
  EXPECT_EQ(caller.minutesLeftAtEntry, 0);
  EXPECT_EQ(door.commPort, 0);
  EXPECT_EQ(door.localMode, 1);
  EXPECT_EQ(caller.nodeNumber, 0);
  EXPECT_EQ(back.size(), 32u);
}

}  // namespace
