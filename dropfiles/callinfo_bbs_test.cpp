#include "dropfiles/drop_file_test_support.h"
#include "dropfiles/formats.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(DropFileTest, CallinfoSampleIsReadAndComesBackAsItWas) {
  dir.Write("CALLINFO.BBS", Sample("CALLINFO.BBS"));
  ReadAsStartup("CALLINFO.BBS");
  EXPECT_EQ(door.dropFormat, CallinfoBbs);
  EXPECT_EQ(caller.userName, "JOHN SMITH");
  EXPECT_EQ(door.connectSpeed, "9600");
  EXPECT_EQ(caller.securityLevel, 30);
  EXPECT_EQ(caller.minutesLeftAtEntry, 45);
  EXPECT_EQ(door.colourOn, -1);
  EXPECT_EQ(caller.minutesUsed, 15);
  EXPECT_EQ(caller.logonTime, "13:50");
  // 13:50 is 13 * 60 + 50 = 830 minutes after midnight.
  EXPECT_EQ(caller.logonMinute, 830);
  EXPECT_EQ(caller.lastCallDate, "12-31-93");
  EXPECT_EQ(caller.timesOn, 12);
  EXPECT_EQ(door.commPort, 1);
  EXPECT_EQ(door.lockedSpeed, "19200");
  EXPECT_EQ(caller.errorCorrecting, -1);
  EXPECT_EQ(caller.nodeNumber, 1);
  EXPECT_EQ(door.localDisplay, -1);
  EXPECT_EQ(door.localMode, 0);

  // The read fills only the minutes at entry, while the writer uses this field; 45 matches the
  // sample, so the file can come back byte for byte.
  door.minutesLeft = 45;
  ASSERT_TRUE(WriteDropFile());
  EXPECT_EQ(dir.Read("CALLINFO.BBS"), Sample("CALLINFO.BBS"));

  caller.minutesUsed = 27;
  door.minutesLeft = 30;
  caller.securityLevel = 99;
  ASSERT_TRUE(WriteDropFile());
  Lines back = SplitTextLines(dir.Read("CALLINFO.BBS")).lines;
  EXPECT_EQ(back[3], "99");
  EXPECT_EQ(back[4], "30");
  EXPECT_EQ(back[8], "27");
}

TEST_F(DropFileTest, CallinfoSpeedCodesGoBackAsCodes) {
  struct Case {
    const char* line2;
    const char* line28;
    const char* speed;
    const char* written;
  } cases[] = {
      {"3", "REMOTE", "9600", "3"}, {"5", "REMOTE", "LOCAL", "5"},
      {"6", "REMOTE", "6", "6"},    {"0", "REMOTE", "2400", "0"},
      {"3", "Local", "LOCAL", "5"}, {"14400", "REMOTE", "14400", "14400"},
  };
  for (const Case& c : cases) {
    ResetAllRecords();
    Lines back =
        RoundTrip("CALLINFO.BBS", SampleWith("CALLINFO.BBS", {{2, c.line2}, {28, c.line28}}));
    EXPECT_EQ(door.connectSpeed, c.speed) << c.line2 << " " << c.line28;
    EXPECT_EQ(door.localMode, std::string(c.speed) == "LOCAL" ? 1 : 0);
    EXPECT_EQ(back[1], c.written) << c.line2 << " " << c.line28;
    EXPECT_EQ(back[27], c.line28);
  }
}

TEST_F(DropFileTest, CallinfoPortLine) {
  struct Case {
    const char* line29;
    int16_t port;
    bool local;
  } cases[] = {
      {"COM2:", 2, false}, {"COM2", 2, false}, {"COM4", 4, false},
      {"COM0", 0, true},   {"", 0, true},      {"COM5:", 0, true},
  };
  for (const Case& c : cases) {
    ResetAllRecords();
    Lines back = RoundTrip("CALLINFO.BBS", SampleWith("CALLINFO.BBS", {{29, c.line29}}));
    EXPECT_EQ(door.commPort, c.port) << c.line29;
    EXPECT_EQ(door.connectSpeed == "LOCAL", c.local) << c.line29;
    EXPECT_EQ(back[28], c.line29);
  }
}

TEST_F(DropFileTest, CallinfoErrorCorrectionAndNode) {
  struct Case {
    const char* line33;
    const char* line35;
    int16_t errorCorrecting;
    int16_t node;
  } cases[] = {
      {"MNP/V42", "3", -1, 3},
      {"V42BIS/MNP5", "", -1, 1},
      {"mnp", "0", 0, 1},
      {"", "-4", 0, 1},
  };
  for (const Case& c : cases) {
    ResetAllRecords();
    Lines back =
        RoundTrip("CALLINFO.BBS", SampleWith("CALLINFO.BBS", {{33, c.line33}, {35, c.line35}}));
    EXPECT_EQ(caller.errorCorrecting, c.errorCorrecting) << c.line33;
    EXPECT_EQ(caller.nodeNumber, c.node) << c.line35;
    EXPECT_EQ(back[32], c.line33);
    EXPECT_EQ(back[34], std::to_string(c.node));
  }
}

TEST_F(DropFileTest, AShortCallinfoIsALocalCallOnNodeOne) {
  Lines back = RoundTrip("CALLINFO.BBS", "JOHN SMITH\r\n3\r\n");
  EXPECT_EQ(door.connectSpeed, "LOCAL");
  EXPECT_EQ(door.commPort, 0);
  EXPECT_EQ(caller.nodeNumber, 1);
  EXPECT_EQ(back.size(), 36u);
  EXPECT_EQ(back[1], "5");
}

}  // namespace
