/*
 * Checks DORINFOn.DEF in both directions: the port, speed and node taken from it, and the lines
 * written back. Most cases use RoundTrip on a changed sample; the node case calls StoreDorinfoDef
 * directly, because only the path matters there.
 */
#include "dropfiles/drop_file_test_support.h"
#include "dropfiles/formats.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(DropFileTest, DorinfoSampleIsReadAndComesBackAsItWas) {
  dir.Write("BBS/NODE1/DORINFO1.DEF", Sample("DORINFO1.DEF"));
  // The file has no logon time, so the 13:45 expected below can only come from this clock.
  fake.clock_.SetTimeOfDay(13, 45);
  ReadAsStartup("C:\\BBS\\NODE1\\DORINFO1.DEF");
  EXPECT_EQ(door.dropFormat, DorinfoDef);
  EXPECT_EQ(caller.bbsName, "THE PUZZLE PALACE");
  EXPECT_EQ(door.commPort, 2);
  EXPECT_EQ(door.connectSpeed, "2400");
  EXPECT_EQ(door.lockedSpeed, "2400");
  EXPECT_EQ(caller.nodeNumber, 1);
  EXPECT_EQ(caller.userName, "JOHN SMITH");
  EXPECT_EQ(door.colourOn, -1);
  EXPECT_EQ(caller.securityLevel, 30);
  EXPECT_EQ(caller.minutesLeftAtEntry, 45);
  EXPECT_EQ(door.localDisplay, -1);
  EXPECT_EQ(caller.logonTime, "13:45");
  EXPECT_EQ(caller.timesOn, 1);
  EXPECT_EQ(caller.lastCallDate, "01-01-80");

  door.minutesLeft = 40;
  ASSERT_TRUE(WriteDropFile());
  Lines expected = SampleLines("DORINFO1.DEF");
  expected[10] = " 30";  // numbers go back with the blank of their sign
  expected[11] = " 40";
  EXPECT_EQ(dir.Read("BBS/NODE1/DORINFO1.DEF"), CrLf(expected));
}

TEST_F(DropFileTest, DorinfoComZeroIsALocalCallWhateverTheSpeedSays) {
  Lines back =
      RoundTrip("DORINFO1.DEF", SampleWith("DORINFO1.DEF", {{4, "COM0"}, {5, "2400 BAUD,N,8,1"}}));
  EXPECT_EQ(door.connectSpeed, "LOCAL");
  EXPECT_EQ(door.localMode, 1);
  EXPECT_EQ(back[3], "COM0");
  EXPECT_EQ(back[4], "2400 BAUD,N,8,1");
}

TEST_F(DropFileTest, DorinfoPortAndSpeedLines) {
  struct Case {
    const char* line4;
    const char* line5;
    int16_t port;
    const char* speed;
  } cases[] = {
      {"COM3", "9600 BAUD,N,8,1", 3, "9600"},
      {"COM9", "9600 BAUD,N,8,1", 1, "9600"},  // no such port: 1
      {"COM2", "9600", 2, ""},                 // no blank: no speed, yet not local
  };
  for (const Case& c : cases) {
    ResetAllRecords();
    Lines back =
        RoundTrip("DORINFO1.DEF", SampleWith("DORINFO1.DEF", {{4, c.line4}, {5, c.line5}}));
    EXPECT_EQ(door.commPort, c.port) << c.line4;
    EXPECT_EQ(door.connectSpeed, c.speed) << c.line5;
    EXPECT_EQ(door.localMode, 0);
    EXPECT_EQ(back[3], c.line4);
  }
}

// The digit is the eighth of the last twelve characters of the path. In DORINFO.DEF without a
// folder the eighth character is the dot, and in DORINFOA.DEF it is the A; neither is a number, so
// both give node 1.
TEST_F(DropFileTest, DorinfoNodeIsTheDigitInTheName) {
  struct Case {
    const char* path;
    int16_t node;
  } cases[] = {
      {"C:\\BBS\\DORINFO1.DEF", 1}, {"C:\\BBS\\DORINFO7.DEF", 7}, {"C:\\BBS\\DORINFO.DEF", 1},
      {"DORINFO.DEF", 1},           {"C:\\BBS\\DORINFOA.DEF", 1},
  };
  for (const Case& c : cases) {
    ResetAllRecords();
    StoreDorinfoDef(SampleLines("DORINFO1.DEF"), c.path);
    EXPECT_EQ(caller.nodeNumber, c.node) << c.path;
  }
}

// Only "0" turns colour off, and "1" and "2" both turn it on. The digit itself is kept as text, so
// the difference between 1 and 2 survives the way back.
TEST_F(DropFileTest, DorinfoGraphicsNamesAndTheOptionalLastLine) {
  for (const char* graphics : {"0", "1", "2"}) {
    ResetAllRecords();
    Lines back = RoundTrip("DORINFO1.DEF", SampleWith("DORINFO1.DEF", {{10, graphics}}));
    EXPECT_EQ(door.colourOn, std::string(graphics) == "0" ? 0 : -1) << graphics;
    EXPECT_EQ(back[9], graphics);
  }

  ResetAllRecords();
  // An empty last name still leaves the joining blank in "JOHN ". The file has 13 lines here, and
  // the last one must return unchanged.
  Lines back = RoundTrip("DORINFO1.DEF", SampleWith("DORINFO1.DEF", {{8, ""}, {13, "-1"}}, 13));
  EXPECT_EQ(caller.userName, "JOHN ");
  ASSERT_EQ(back.size(), 13u);
  EXPECT_EQ(back[12], "-1");

  ResetAllRecords();
  // Twelve lines are read and the door ends with -5 minutes. No thirteenth line may appear, and
  // the minus sign takes the place of the leading blank.
  back = RoundTrip("DORINFO1.DEF", SampleWith("DORINFO1.DEF", {}, 12), -5);
  EXPECT_EQ(back.size(), 12u);
  EXPECT_EQ(back[11], "-5");
}

}  // namespace
