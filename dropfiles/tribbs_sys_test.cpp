/*
 * Runs TRIBBS.SYS through reading and writing, checking the records and the lines that come back.
 * Most cases replace single lines of the sample, numbered from 1, and look at the result by index
 * from 0. Together they pin down which blanks survive, how the two speeds depend on each other and
 * what a short file gives.
 */
#include "dropfiles/drop_file_test_support.h"
#include "dropfiles/formats.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(DropFileTest, TribbsSampleIsReadAndComesBackAsItWas) {
  dir.Write("TRIBBS.SYS", Sample("TRIBBS.SYS"));
  ReadAsStartup("TRIBBS.SYS");
  EXPECT_EQ(door.dropFormat, TribbsSys);
  EXPECT_EQ(caller.userRecordNumber, 17);
  EXPECT_EQ(caller.userName, "JOHN SMITH");
  EXPECT_EQ(caller.firstName, "JOHN");
  EXPECT_EQ(caller.securityLevel, 30);
  EXPECT_EQ(caller.expertMode, "N");
  EXPECT_EQ(door.ansiOn, -1);
  EXPECT_EQ(door.colourOn, 0);  // TRIBBS.SYS says nothing of colour
  EXPECT_EQ(caller.minutesLeftAtEntry, 45);
  EXPECT_EQ(caller.nodeNumber, 1);
  EXPECT_EQ(door.commPort, 2);
  EXPECT_EQ(door.connectSpeed, "14400");
  EXPECT_EQ(door.lockedSpeed, "19200");
  EXPECT_EQ(caller.errorCorrecting, -1);
  EXPECT_EQ(caller.bbsName, "THE PUZZLE PALACE");
  EXPECT_EQ(caller.lastCallDate, "01-01-80");
  EXPECT_EQ(caller.timesOn, 1);

  door.minutesLeft = 45;
  ASSERT_TRUE(WriteDropFile());
  EXPECT_EQ(dir.Read("TRIBBS.SYS"), Sample("TRIBBS.SYS"));
}

TEST_F(DropFileTest, TribbsSpeedLines) {
  struct Case {
    const char* line13;
    const char* line14;
    const char* speed;
    const char* locked;
    const char* written13;
    const char* written14;
  } cases[] = {
      {"0", "0", "LOCAL", "LOCAL", "0", "0"},
      {"2400", "0", "2400", "2400", "2400", "2400"},
      {"2400 ", "19200", "2400 ", "19200", "2400 ", "19200"},  // the blank stays
      {"", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    ResetAllRecords();
    Lines back =
        RoundTrip("TRIBBS.SYS", SampleWith("TRIBBS.SYS", {{13, c.line13}, {14, c.line14}}));
    EXPECT_EQ(door.connectSpeed, c.speed) << c.line13;
    EXPECT_EQ(door.lockedSpeed, c.locked) << c.line14;
    // Only the exact word LOCAL makes the door local; an empty speed does not.
    EXPECT_EQ(door.localMode, std::string(c.speed) == "LOCAL" ? 1 : 0);
    EXPECT_EQ(back[12], c.written13);
    EXPECT_EQ(back[13], c.written14);
  }
}

TEST_F(DropFileTest, TribbsKeepsBlanksExceptInItsFlags) {
  Lines back = RoundTrip("TRIBBS.SYS", SampleWith("TRIBBS.SYS", {{2, "JOHN SMITH  "},
                                                                 {5, " Y "},
                                                                 {6, " Y"},
                                                                 {9, " PHOENIX "},
                                                                 {16, "y"},
                                                                 {18, "  THE SYSOP  "}}));
  EXPECT_EQ(caller.userName, "JOHN SMITH  ");
  EXPECT_EQ(caller.expertMode, "Y");
  EXPECT_EQ(door.ansiOn, -1);
  EXPECT_EQ(caller.errorCorrecting, 0);
  EXPECT_EQ(back[1], "JOHN SMITH  ");
  EXPECT_EQ(back[4], "Y");
  EXPECT_EQ(back[5], "Y");
  EXPECT_EQ(back[8], " PHOENIX ");
  EXPECT_EQ(back[15], "N");
  EXPECT_EQ(back[17], "THE SYSOP");
}

TEST_F(DropFileTest, TribbsAnsiGoesBackAsItIsAtTheEnd) {
  dir.Write("TRIBBS.SYS", SampleWith("TRIBBS.SYS", {{6, "N"}}));
  ReadAsStartup("TRIBBS.SYS");
  EXPECT_EQ(door.ansiOn, 0);
  door.ansiOn = -1;  // the terminal answered the ANSI probe
  ASSERT_TRUE(WriteDropFile());
  EXPECT_EQ(SplitTextLines(dir.Read("TRIBBS.SYS")).lines[5], "Y");
}

// The first name is only cut out at a blank, so here it stays as empty as it was in the fresh
// records.
TEST_F(DropFileTest, TribbsNameWithoutABlankGivesNoFirstName) {
  RoundTrip("TRIBBS.SYS", SampleWith("TRIBBS.SYS", {{2, "JOHNNY"}}));
  EXPECT_EQ(caller.firstName, "");
}

TEST_F(DropFileTest, AShortTribbsStillGoesBackWithAllItsLines) {
  Lines back = RoundTrip("TRIBBS.SYS", "17\r\nJOHN SMITH\r\n");
  EXPECT_EQ(door.connectSpeed, "");
  EXPECT_EQ(door.localMode, 0);
  EXPECT_EQ(back.size(), 18u);
}

}  // namespace
