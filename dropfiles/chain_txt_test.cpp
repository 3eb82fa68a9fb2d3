/*
 * Drives the CHAIN.TXT, USERINFO.DAT and GTUSER.BBS readers and compares what lands in the shared
 * caller and door records. Most cases write a drop file into the test directory and read it the
 * way start-up does, while the GTUSER field and clock cases hand one line straight to
 * StoreGtuserBbs. The records are global, so loops that read several files reset them before each
 * pass. The write-back cases change door.minutesLeft first, which shows whether the door's own
 * values reach the disk.
 */
#include "door/startup.h"
#include "dropfiles/drop_file_test_support.h"
#include "dropfiles/formats.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(DropFileTest, ChainSampleIsReadAndNothingIsWrittenBack) {
  dir.Write("CHAIN.TXT", Sample("CHAIN.TXT"));
  ReadAsStartup("CHAIN.TXT");
  EXPECT_EQ(door.dropFormat, ChainTxt);
  EXPECT_EQ(caller.userName, "JOHN SMITH");
  EXPECT_EQ(caller.firstName, "JOHN");
  EXPECT_EQ(caller.lastCallDate, "12/31/93");
  EXPECT_EQ(caller.securityLevel, 30);
  EXPECT_EQ(door.colourOn, -1);
  EXPECT_EQ(caller.minutesLeftAtEntry, 59);
  EXPECT_EQ(door.connectSpeed, "2400");
  EXPECT_EQ(door.commPort, 2);
  EXPECT_EQ(caller.totalUploads, 4);
  EXPECT_EQ(caller.totalDownloads, 11);
  EXPECT_EQ(caller.nodeNumber, 1);
  EXPECT_EQ(door.localDisplay, -1);
  // StoreChainTxt sets neither the logon time nor the call count, so both keep their reset values.
  EXPECT_EQ(caller.logonTime, "");
  EXPECT_EQ(caller.timesOn, 0);

  // A changed minute count would show in the file if this format were written; WriteDropFile still
  // has to report success.
  door.minutesLeft = 10;
  ASSERT_TRUE(WriteDropFile());
  EXPECT_EQ(dir.Read("CHAIN.TXT"), Sample("CHAIN.TXT"));
}

// Seconds become whole minutes after rounding: 3599 / 60 gives 59, but 3599.5 is first rounded to
// 3600 and gives 60. Colour and local speed are substring tests, so "01" turns colour on and "KB
// 2400" is a local call.
TEST_F(DropFileTest, ChainSecondsColourAndSpeed) {
  struct Case {
    const char* line14;
    const char* line16;
    const char* line20;
    int16_t colour;
    int16_t minutes;
    const char* speed;
  } cases[] = {
      {"1", "3599", "2400", -1, 59, "2400"},
      {"0", "3600", "KB", 0, 60, "LOCAL"},
      {"0", "3599.5", "2400", 0, 60, "2400"},
      {"01", "59", "KB 2400", -1, 0, "LOCAL"},
      {"", "", "", 0, 0, ""},
  };
  for (const Case& c : cases) {
    // StoreChainTxt turns colourOn on but never off, so without the reset the second row would
    // inherit -1 from the first.
    ResetAllRecords();
    dir.Write("CHAIN.TXT",
              SampleWith("CHAIN.TXT", {{14, c.line14}, {16, c.line16}, {20, c.line20}}));
    ReadAsStartup("CHAIN.TXT");
    EXPECT_EQ(door.colourOn, c.colour) << c.line14;
    EXPECT_EQ(caller.minutesLeftAtEntry, c.minutes) << c.line16;
    EXPECT_EQ(door.connectSpeed, c.speed) << c.line20;
  }
}

// USERINFO.DAT is laid over the values of the DOOR.SYS beside it. What it does not carry, such as
// the port, keeps the DOOR.SYS value, and only DOOR.SYS is rewritten.
TEST_F(DropFileTest, UserinfoOverridesItsDoorSysAndGoesBackThroughIt) {
  // The BBS wrote its DOOR.SYS with LF only; that is how it goes back.
  dir.Write("BBS/DOOR.SYS", JoinTextLines(SampleLines("DOOR.SYS"), LineEnd::Lf));
  dir.Write("BBS/USERINFO.DAT", Sample("USERINFO.DAT"));
  ReadAsStartup("C:\\BBS\\USERINFO.DAT");
  EXPECT_EQ(door.dropFormat, UserinfoDat);
  EXPECT_EQ(caller.userName, "JOHN Q SMITH");
  EXPECT_EQ(door.connectSpeed, "2400");
  EXPECT_EQ(door.commPort, 2);  // from DOOR.SYS
  EXPECT_EQ(caller.ansiNgText, "Y");
  EXPECT_EQ(caller.errorCorrecting, 1);
  EXPECT_EQ(caller.logonTime, "14:35");
  EXPECT_EQ(caller.logonMinute, 875);
  EXPECT_EQ(caller.minutesLeftAtEntry, 50);
  EXPECT_EQ(caller.aliasName, "JQS");
  EXPECT_EQ(caller.lastNewFilesScan, "12/30/93");

  door.minutesLeft = 41;
  ASSERT_TRUE(WriteDropFile());
  EXPECT_EQ(dir.Read("BBS/USERINFO.DAT"), Sample("USERINFO.DAT"));
  Lines expected = SampleLines("DOOR.SYS");
  expected[9] = "JOHN Q SMITH";
  expected[16] = "12-31-93";
  expected[18] = "41";
  expected[35] = "JQS";
  expected[38] = "Y";
  expected[43] = "14:35";
  EXPECT_EQ(dir.Read("BBS/DOOR.SYS"), JoinTextLines(expected, LineEnd::Lf));
}

TEST_F(DropFileTest, UserinfoLocalSpeedMakesTheCallLocal) {
  Lines userinfo = SampleLines("USERINFO.DAT");
  userinfo[1] = "LOCAL";
  userinfo[4] = "N";
  dir.Write("DOOR.SYS", Sample("DOOR.SYS"));
  dir.Write("USERINFO.DAT", CrLf(userinfo));
  ReadAsStartup("USERINFO.DAT");
  EXPECT_EQ(door.localMode, 1);
  EXPECT_EQ(caller.errorCorrecting, 0);
  door.minutesLeft = 45;
  ASSERT_TRUE(WriteDropFile());
  Lines back = SplitTextLines(dir.Read("DOOR.SYS")).lines;
  EXPECT_EQ(back[0], "COM2:");
  EXPECT_EQ(back[37], "N");
}

class GtuserTest : public DropFileTest {
 protected:
  // Start-up leaves the configuration file open for the door's own lines, so it is closed here,
  // before the base fixture is torn down.
  ~GtuserTest() override { CloseConfigFile(); }
};

TEST_F(GtuserTest, SampleIsReadWithThePortAndNodeOfTheConfiguration) {
  dir.Write("GTUSER.BBS", Sample("GTUSER.BBS"));
  dir.Write("DOOR.CFG", "GTUSER.BBS\r\nGT POWER\r\nJOE\r\nSYSOP\r\n2\r\n3\r\nYES\r\n");
  fake.commandLine = "door.cfg";
  DoorStartup();
  EXPECT_EQ(door.dropFormat, GtuserBbs);
  EXPECT_EQ(caller.securityLevel, 52);
  EXPECT_EQ(caller.firstName, "JOHN");
  EXPECT_EQ(caller.lastName, "SMITH");
  EXPECT_EQ(caller.userName, "JOHN SMITH");
  EXPECT_EQ(door.lockedSpeed, "2400");
  EXPECT_EQ(door.connectSpeed, "9600");
  EXPECT_EQ(door.colourOn, -1);
  EXPECT_EQ(caller.lastCallDate, "12-31-93");
  EXPECT_EQ(caller.logonTime, "11:50");
  // 60 left, 45 to the event, logged on 10 minutes before the door's 12:00.
  EXPECT_EQ(caller.minutesLeftAtEntry, 35);
  EXPECT_EQ(door.localDisplay, -1);
  EXPECT_EQ(door.commPort, 2);
  EXPECT_EQ(caller.nodeNumber, 3);
  EXPECT_EQ(fake.line->lastPort, 2);
  std::string gameLine;
  ASSERT_TRUE(ReadConfigLine(gameLine));
  EXPECT_EQ(gameLine, "YES");

  door.minutesLeft = 30;
  ASSERT_TRUE(WriteDropFile());
  EXPECT_EQ(dir.Read("GTUSER.BBS"), Sample("GTUSER.BBS"));
}

// The three tails cover both lines missing, a zero port with no node line, and a zero port with a
// negative node. Each one ends at 1 for both values.
TEST_F(GtuserTest, PortAndNodeAreAtLeastOne) {
  for (const char* tail : {"", "0\r\n", "0\r\n-2\r\n"}) {
    ResetAllRecords();
    // The previous pass left its configuration open, and this one must start from the newly
    // written file.
    CloseConfigFile();
    dir.Write("GTUSER.BBS", Sample("GTUSER.BBS"));
    dir.Write("DOOR.CFG", std::string("GTUSER.BBS\r\nGT\r\nJOE\r\nSYSOP\r\n") + tail);
    fake.commandLine = "DOOR.CFG";
    DoorStartup();
    EXPECT_EQ(door.commPort, 1) << tail;
    EXPECT_EQ(caller.nodeNumber, 1) << tail;
  }
}

// The level counts down through the letters: 'a' is 123 - 97 = 26, 'A' is 117 - 65 = 52 and '0' is
// 110 - 48 = 62. A last name of ";" becomes one blank, so the full name ends in two. With a comma
// the locked speed stands first and the connect speed second.
TEST_F(GtuserTest, FieldsOfTheLine) {
  struct Case {
    const char* line;
    int32_t level;
    const char* userName;
    const char* connect;
    const char* locked;
    int16_t colour;
  } cases[] = {
      {"a JOHN SMITH 1 9600,2400 ANSI 12-31-93 60 90 11:50", 26, "JOHN SMITH", "2400", "9600", -1},
      {"A JOHN ; 1 2400 ASCII 12-31-93 60 90 11:50", 52, "JOHN  ", "2400", "", 0},
      {"0 JOHN SMITH 1 LOCAL,LOCAL ANSI 12-31-93 60 90 11:50", 62, "JOHN SMITH", "LOCAL", "LOCAL",
       -1},
      {"# JOHN SMITH 1 LOCAL ansi 12-31-93 60 90 11:50", 63, "JOHN SMITH", "LOCAL", "", 0},
      {"z JOHN SMITH 1 2400 ANSI 12-31-93 60 90 11:50", 1, "JOHN SMITH", "2400", "", -1},
      {"Z JOHN SMITH 1 2400 ANSI 12-31-93 60 90 11:50", 27, "JOHN SMITH", "2400", "", -1},
      {"9 JOHN SMITH 1 2400 ANSI 12-31-93 60 90 11:50", 53, "JOHN SMITH", "2400", "", -1},
  };
  for (const Case& c : cases) {
    ResetAllRecords();
    StoreGtuserBbs(c.line);
    EXPECT_EQ(caller.securityLevel, c.level) << c.line;
    EXPECT_EQ(caller.userName, c.userName) << c.line;
    EXPECT_EQ(door.connectSpeed, c.connect) << c.line;
    EXPECT_EQ(door.lockedSpeed, c.locked) << c.line;
    EXPECT_EQ(door.colourOn, c.colour) << c.line;
    EXPECT_EQ(caller.minutesLeftAtEntry, 50) << c.line;  // 60 left, 10 minutes gone
  }
}

// 00:05 is minute 5 and 23:50 is minute 1430, so the difference is -1425. Adding 1440 gives 15
// minutes gone, and 45 - 15 leaves 30.
TEST_F(GtuserTest, TheMinutesSinceALogonBeforeMidnightCountFromYesterday) {
  fake.clock_.SetTimeOfDay(0, 5);
  StoreGtuserBbs("A JOHN SMITH 1 2400 ANSI 12-31-93 60 45 23:50");
  EXPECT_EQ(caller.minutesLeftAtEntry, 30);
}

// The logon lies one minute ahead of the clock, a difference of -1. With today's date it counts as
// 0; with any other date it becomes 1439, which takes the minutes left far below zero.
TEST_F(GtuserTest, AFileOfTodayDatedAMinuteAheadOfTheClockCostsNoTime) {
  fake.clock_.Set(1994, 6, 15, 12, 0);
  StoreGtuserBbs("A JOHN SMITH 1 2400 ANSI 06-15-94 60 45 12:01");
  EXPECT_EQ(caller.minutesLeftAtEntry, 45);
  StoreGtuserBbs("A JOHN SMITH 1 2400 ANSI 06-14-94 60 45 12:01");  // yesterday's
  EXPECT_EQ(caller.minutesLeftAtEntry, 45 - 1439);
}

// The first line has eight blanks, so only its ninth field fails; the other two fail at the first
// name. The log must hold error 5 together with 45, the number ReadGtuserBbs passes to
// ReadFormatLines.
TEST_F(GtuserTest, ALineWithFewerThanNineBlanksIsAnIllegalFunctionCall) {
  for (const char* line : {"A JOHN SMITH 1 2400 ANSI 12-31-93 60 11:50", "", "A"}) {
    ResetAllRecords();
    EmptyDir();
    dir.Write("GTUSER.BBS", std::string(line) + "\r\n");
    door.dropFilePath = "GTUSER.BBS";
    EXPECT_THROW(ReadDropFile(), ProgramEnd) << line;
    EXPECT_EQ(ErrorLog(), LoggedNow(5, 45)) << line;
  }
}

}  // namespace
