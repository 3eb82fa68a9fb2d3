/*
 * Tests the PCBoard readers and writers both through files in a test directory and directly on the
 * record functions. Fixtures build binary records whose unset bytes carry a filler pattern, so a
 * stray write shows when whole files are compared. A typical file test writes a PCBoard system,
 * points door.dropFilePath at it, runs a reader, changes the caller or door state, runs the writer
 * and compares the files with an edited copy of the fixture. The caller and door records are
 * global, so tests that loop over cases call ResetAllRecords before each one.
 */
#include "dropfiles/pcboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "door/error_report.h"
#include "dropfiles/pcboard_records.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "tests/test_support.h"

namespace {

// A binary record laid out field by field, little-endian, every byte not set
// explicitly filled with (offset + seed) & 0xFF so that all 256 values appear.
class Record {
 public:
  // A 128-byte record with seed 0 carries only the values 0..127; seed 128 supplies 128..255.
  explicit Record(size_t length, int seed = 0) : bytes_(length, '\0') {
    for (size_t i = 0; i < length; ++i) bytes_[i] = static_cast<char>((i + seed) & 0xFF);
  }
  // Replaces as many bytes as the text has, so the record keeps its length as long as the field
  // lies inside it. Returning *this lets a fixture chain its fields.
  Record& Text(size_t offset, std::string_view text) {
    bytes_.replace(offset, text.size(), text);
    return *this;
  }
  // Blank-padded to `width`.
  Record& Text(size_t offset, size_t width, std::string_view text) {
    std::string field(text);
    // resize also cuts, so a text longer than the field cannot spill into the next one.
    field.resize(width, ' ');
    return Text(offset, field);
  }
  // USERS.SYS text: NUL-terminated and NUL-filled to `width`.
  Record& NulText(size_t offset, size_t width, std::string_view text) {
    std::string field(text);
    field.resize(width, '\0');
    return Text(offset, field);
  }
  Record& Byte(size_t offset, int value) {
    bytes_[offset] = static_cast<char>(value & 0xFF);
    return *this;
  }
  // Shifting a negative value keeps its sign, so -300 is laid down as D4 FE.
  Record& Int16(size_t offset, int value) {
    return Byte(offset, value).Byte(offset + 1, value >> 8);
  }
  Record& Int32(size_t offset, int32_t value) {
    // Low half first: -70000 is 0xFFFEEE90 and becomes 90 EE FE FF.
    return Int16(offset, value & 0xFFFF).Int16(offset + 2, (value >> 16) & 0xFFFF);
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

Record PcboardSysFixture(int seed = 0) {
  // The users record number at offset 23 is 2, which must match the place UsersFile gives the
  // caller's record.
  Record r(kPcboardSysLength, seed);
  r.Text(0, "-1").Text(2, " 0").Text(4, "-1").Text(6, " 0").Text(8, "X").Text(9, "-1");
  r.Text(11, "Y").Text(12, "A").Text(13, "38400").Text(18, "14400").Int16(23, 2);
  r.Text(25, 15, "JOHN").Text(40, 12, "SECRET").Int16(52, 600).Int16(54, 15);
  r.Text(56, "10:00").Int16(61, 90).Int16(63, 40).Text(80, "SP  ");
  r.Text(84, 25, "JOHN Q PUBLIC").Int16(109, 75).Byte(111, 3).Text(125, "2");
  return r;
}

Record UsersRecordFixture(int seed = 0) {
  // The level, counts and screen length differ from those in UsersSysFixture, so a test can tell
  // which file a value came from.
  Record r(kUsersRecordLength, seed);
  r.Text(25, 24, "SPRINGFIELD, IL").Text(61, 13, "217-555-0100").Text(74, 13, "217-555-0199");
  r.Text(87, "931231").Text(98, "Y").Text(99, "Z").Text(101, "940101").Byte(107, 110);
  r.Int16(108, 1234).Byte(110, 23).Int16(111, 300).Int16(113, -2);
  r.Text(123, 30, "Likes puzzles").Int16(183, 45).Text(185, "951231");
  return r;
}

Record UsersSysFixture(int seed = 0) {
  Record r(kUsersSysLength, seed);
  // Byte 39 starts as 0 so that the 1 set by the writer is visible. The count at 250 needs more
  // than 16 bits, which shows whether its upper half survives a write.
  r.Int16(0, 150).Byte(39, 0).NulText(40, 26, "JANE DOE").NulText(66, 25, "TULSA, OK");
  r.NulText(91, 13, "PW").NulText(104, 14, "918-555-0100").NulText(118, 14, "918-555-0111");
  r.Text(134, "09:15 ").Byte(140, 1).Text(141, "G").Int16(145, 120).Int16(147, 77);
  r.Byte(149, 24).Int16(150, 5).Int16(152, 6).Int32(154, 123456);
  r.NulText(158, 31, "A comment").Int16(220, 30).Int16(226, 4);
  r.Int32(228, 7654321).Int32(232, 1234567).Byte(236, 0).Int32(250, 0x00012345);
  r.Int32(254, -3);
  return r;
}

// The users file of three records; the caller's is number 2.
std::string UsersFile(const Record& callersRecord) {
  // The neighbours use other seeds, so a record read from or written to the wrong place cannot
  // pass. Record 2 starts at (2 - 1) * 400 = byte 400 of 1200.
  return Record(kUsersRecordLength, 7).bytes() + callersRecord.bytes() +
         Record(kUsersRecordLength, 99).bytes();
}

std::string PcboardDat(size_t lines, const std::string& line29) {
  std::string text;
  // With fewer than 29 lines the given path does not appear at all.
  for (size_t n = 1; n <= lines; ++n)
    text += (n == 29 ? line29 : "LINE " + std::to_string(n)) + "\r\n";
  return text;
}

// "" when equal, else where and how they first differ.
std::string FirstDifference(const std::string& got, const std::string& want) {
  if (got.size() != want.size())
    return "length " + std::to_string(got.size()) + " instead of " + std::to_string(want.size());
  // The unsigned casts below make a byte of 0xFF print as 255 rather than -1.
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "offset " + std::to_string(i) + ": " +
             std::to_string(static_cast<unsigned char>(got[i])) + " instead of " +
             std::to_string(static_cast<unsigned char>(want[i]));
  return "";
}

// The PCBoard system as a DOS BBS under an emulator leaves it: drive C: is the
// test directory, PCBOARD.DAT names C:\PCB\MAIN\USERS.
class PcboardTest : public DoorTest {
 protected:
  // The readers get DOS paths; this setting is what leads C: to the test directory.
  PcboardTest() { fake.env["DOOR_DRIVE_C"] = dir.path().string(); }

  // The default has exactly the 119 lines the reader demands, so a test passes its own text only
  // when PCBOARD.DAT is the subject.
  void WriteSystem(const Record& pcboardSys, const Record& usersRecord,
                   const std::string& dat = PcboardDat(119, "C:\\PCB\\MAIN\\USERS")) {
    dir.Write("PCB/PCBOARD.SYS", pcboardSys.bytes());
    dir.Write("PCB/PCBOARD.DAT", dat);
    dir.Write("PCB/MAIN/USERS", UsersFile(usersRecord));
  }
  void UsePcboardSys() { door.dropFilePath = "C:\\PCB\\PCBOARD.SYS"; }
  // Writes USERS.SYS beside the PCBOARD.SYS of WriteSystem, where the reader looks for its
  // companion.
  void UseUsersSys(const Record& usersSys) {
    dir.Write("PCB/USERS.SYS", usersSys.bytes());
    door.dropFilePath = "C:\\PCB\\USERS.SYS";
  }
  // A snapshot to take before and after an operation that must change nothing. The names between
  // the contents keep bytes that moved from one file to another from going unnoticed.
  std::string Files() const {
    std::string all;
    for (const char* name : {"PCB/PCBOARD.SYS", "PCB/USERS.SYS", "PCB/MAIN/USERS"})
      all += std::string(name) + ":" + dir.Read(name) + "|";
    return all;
  }
  bool ScreenShows(const std::string& text) const {
    for (int row = 1; row <= 25; ++row)
      if (ScreenRow(row).find(text) != std::string::npos) return true;
    return false;
  }
};

// Gives 0 when nothing was thrown. Only RuntimeError is caught, so tests that expect ProgramEnd
// use EXPECT_THROW instead.
int16_t ErrorOf(void (*operation)()) {
  try {
    operation();
  } catch (const RuntimeError& e) {
    return e.errorNumber;
  }
  return 0;
}

TEST_F(PcboardTest, PcboardSysFillsTheCallerFromAllThreeFiles) {
  WriteSystem(PcboardSysFixture(), UsersRecordFixture());
  UsePcboardSys();
  ReadPcboardSys();

  EXPECT_EQ(door.dropFormat, PcboardSys);
  EXPECT_EQ(door.localDisplay, -1);
  EXPECT_EQ(door.printerOn, 0);
  EXPECT_EQ(door.pageBell, -1);
  EXPECT_EQ(door.callerAlarm, 0);
  EXPECT_EQ(caller.pcbSysopFlag, "X");
  EXPECT_EQ(caller.errorCorrecting, 1);
  EXPECT_EQ(caller.graphicsText, "Y");
  EXPECT_EQ(door.colourOn, -1);
  EXPECT_EQ(caller.pcbNodeChat, "A");
  EXPECT_EQ(door.lockedSpeed, "38400");
  EXPECT_EQ(door.connectSpeed, "14400");
  EXPECT_EQ(caller.userRecordNumber, 2);
  EXPECT_EQ(caller.firstName, "JOHN");
  EXPECT_EQ(caller.password, "SECRET");
  EXPECT_EQ(caller.logonMinute, 600);
  EXPECT_EQ(caller.minutesUsed, 15);
  EXPECT_EQ(caller.logonTime, "10:00");
  EXPECT_EQ(caller.timeAllowed, 90);
  // 40 units of 1024 bytes.
  EXPECT_EQ(caller.downloadBytesAllowed, 40960);
  // The language keeps its blanks on reading; the write trims it and pads it again.
  EXPECT_EQ(caller.pcbLanguage, "SP  ");
  EXPECT_EQ(caller.userName, "JOHN Q PUBLIC");
  EXPECT_EQ(caller.minutesLeftAtEntry, 75);
  EXPECT_EQ(caller.nodeNumber, 3);
  EXPECT_EQ(door.commPort, 2);
  // The path stays in DOS form as read.
  EXPECT_EQ(caller.usersFilePath, "C:\\PCB\\MAIN\\USERS");

  EXPECT_EQ(caller.city, "SPRINGFIELD, IL");
  EXPECT_EQ(caller.dataPhone, "217-555-0100");
  EXPECT_EQ(caller.homePhone, "217-555-0199");
  // Turned round from the "931231" in the users record.
  EXPECT_EQ(caller.lastCallDate, "12-31-93");
  EXPECT_EQ(caller.expertMode, "Y");
  EXPECT_EQ(caller.defaultProtocol, "Z");
  EXPECT_EQ(caller.lastNewFilesScan, "940101");
  EXPECT_EQ(caller.securityLevel, 110);
  EXPECT_EQ(caller.timesOn, 1234);
  EXPECT_EQ(caller.screenLength, 23);
  EXPECT_EQ(caller.totalUploads, 300);
  EXPECT_EQ(caller.totalDownloads, -2);
  // The comment is not trimmed in this format: 13 characters and 17 blanks fill its 30.
  EXPECT_EQ(caller.userComment, std::string("Likes puzzles") + std::string(17, ' '));
  EXPECT_EQ(caller.elapsedTimeOn, 45);
  EXPECT_EQ(caller.expirationDate, "951231");
}

// Two fillers, so that every byte value 0..255 stands in some unmarked byte.
TEST_F(PcboardTest, PcboardSysWritesBackOnlyItsFields) {
  for (int seed : {0, 128}) {
    SCOPED_TRACE(seed);
    ResetAllRecords();
    const Record pcboardSys = PcboardSysFixture(seed);
    const Record users = UsersRecordFixture(seed);
    WriteSystem(pcboardSys, users);
    UsePcboardSys();
    ReadPcboardSys();

    // door.minutesLeft, not the value read at entry, is what goes to offset 109, so the test has
    // to set it.
    door.minutesLeft = 61;
    caller.minutesUsed = 16;
    // An empty flag has to come out as a blank, since the field is one character wide.
    caller.pcbSysopFlag = "";
    door.printerOn = -1;
    caller.securityLevel = 120;
    caller.totalUploads = 0x12345;  // only the low 16 bits fit
    WritePcboardSys();

    // Starts from the fixture and changes four fields, so any other byte that differs fails the
    // comparison.
    Record wantSys = pcboardSys;
    wantSys.Text(2, "-1").Text(8, " ").Int16(54, 16).Int16(109, 61);
    EXPECT_EQ(FirstDifference(dir.Read("PCB/PCBOARD.SYS"), wantSys.bytes()), "");

    Record wantUsers = users;
    wantUsers.Byte(107, 120).Int16(111, 0x2345);
    // Compares the whole users file, which also proves that the records before and after the
    // caller's were left alone.
    EXPECT_EQ(FirstDifference(dir.Read("PCB/MAIN/USERS"), UsersFile(wantUsers)), "");
  }
}

TEST_F(PcboardTest, UsersSysTakesTheCallerFromUsersSys) {
  Record pcboardSys = PcboardSysFixture();
  // Not zero on purpose: minutesUsed staying 0 below then shows that the field was skipped.
  pcboardSys.Int16(54, 15);
  WriteSystem(pcboardSys, UsersRecordFixture());
  UseUsersSys(UsersSysFixture());
  ReadUsersSys();

  EXPECT_EQ(door.dropFormat, UsersSys);
  EXPECT_EQ(door.connectSpeed, "14400");
  EXPECT_EQ(caller.firstName, "JOHN");
  EXPECT_EQ(caller.minutesUsed, 0);  // not read for USERS.SYS
  EXPECT_EQ(caller.pcbLanguage, "");
  EXPECT_EQ(caller.lastCallDate, "12-31-93");
  EXPECT_EQ(caller.expirationDate, "951231");

  EXPECT_EQ(caller.userName, "JANE DOE");
  EXPECT_EQ(caller.city, "TULSA, OK");
  EXPECT_EQ(caller.password, "PW");
  EXPECT_EQ(caller.dataPhone, "918-555-0100");
  EXPECT_EQ(caller.homePhone, "918-555-0111");
  EXPECT_EQ(caller.expertMode, "Y");
  EXPECT_EQ(caller.defaultProtocol, "G");
  // 120 is the level from USERS.SYS; the users record holds 110.
  EXPECT_EQ(caller.securityLevel, 120);
  EXPECT_EQ(caller.timesOn, 77);
  EXPECT_EQ(caller.screenLength, 24);
  EXPECT_EQ(caller.totalUploads, 5);
  EXPECT_EQ(caller.totalDownloads, 6);
  EXPECT_EQ(caller.dailyDownloadBytes, 123456);
  EXPECT_EQ(caller.userComment, "A comment");
  EXPECT_EQ(caller.elapsedTimeOn, 30);
  EXPECT_EQ(caller.lastConference, 4);
  EXPECT_EQ(caller.totalDownloadBytes, 7654321);
  EXPECT_EQ(caller.totalUploadBytes, 1234567);
  EXPECT_EQ(caller.deleteFlag, 0);
  // The record holds 0x00012345, and the door keeps the low 16 bits.
  EXPECT_EQ(caller.messagesRead, 0x2345);
  EXPECT_EQ(caller.messagesLeft, -3);
}

TEST_F(PcboardTest, UsersSysWritesBackAllThreeRecords) {
  for (int seed : {0, 128}) {
    SCOPED_TRACE(seed);
    ResetAllRecords();
    const Record pcboardSys = PcboardSysFixture(seed);
    const Record users = UsersRecordFixture(seed);
    const std::string thirdPartyRecords = "TPA DATA\x01\xFF";
    Record usersSys = UsersSysFixture(seed);
    WriteSystem(pcboardSys, users);
    UseUsersSys(usersSys);
    // Writes the file again with bytes behind the 258-byte record; the writer must carry them over
    // although it does not know them.
    dir.Write("PCB/USERS.SYS", usersSys.bytes() + thirdPartyRecords);
    ReadUsersSys();

    fake.clock_.SetTimeOfDay(23, 4, 59);
    door.minutesLeft = 40;
    door.sysopTimeAdjust = -5;
    caller.minutesUsed = 9;
    caller.pcbLanguage = "XX";  // left as read in this format
    // Changes one of the two message counts. messagesRead is left alone, so its 0x00012345 must
    // survive in full.
    caller.messagesLeft = -2;
    WriteUsersSys();

    Record wantSys = pcboardSys;
    // Offset 54 is written in this format too, though it was not read. The language is missing
    // here because "XX" must not reach the file.
    wantSys.Int16(54, 9).Int16(109, 40);
    EXPECT_EQ(FirstDifference(dir.Read("PCB/PCBOARD.SYS"), wantSys.bytes()), "");

    Record wantUsers = users;
    // The users record receives what USERS.SYS supplied, cut or padded to its own field widths.
    // Expert mode is "Y" in both fixtures, so it needs no change here.
    wantUsers.Text(25, 24, "TULSA, OK").Text(61, 13, "918-555-0100").Text(74, 13, "918-555-0111");
    wantUsers.Text(99, "G").Byte(107, 120).Int16(108, 77).Byte(110, 24).Int16(111, 5);
    wantUsers.Int16(113, 6).Text(123, 30, "A comment");
    EXPECT_EQ(FirstDifference(dir.Read("PCB/MAIN/USERS"), UsersFile(wantUsers)), "");

    // The time loses its seconds, 30 - 5 gives 25, and -2 differs from the -3 that was read, so
    // that count is rewritten.
    usersSys.Byte(39, 1).Text(134, "23:04 ").Int16(220, 25).Int32(254, -2);
    EXPECT_EQ(FirstDifference(dir.Read("PCB/USERS.SYS"), usersSys.bytes() + thirdPartyRecords), "");
  }
}

// The edge cases of the PCBOARD.SYS fields, each read and then written back.
TEST_F(PcboardTest, OddFieldValuesAreReadAndWrittenBackAsTheyShould) {
  Record pcboardSys = PcboardSysFixture();
  // "Local" checks the upper-casing, and "7" in the graphics field checks that anything but Y
  // means no.
  pcboardSys.Text(18, "Local").Text(8, " ").Text(11, "7").Int16(63, 40);
  WriteSystem(pcboardSys, UsersRecordFixture());
  UsePcboardSys();
  ReadPcboardSys();

  EXPECT_EQ(door.connectSpeed, "LOCAL");
  EXPECT_EQ(caller.pcbSysopFlag, "");
  EXPECT_EQ(caller.graphicsText, "N");
  EXPECT_EQ(door.colourOn, 0);
  EXPECT_EQ(caller.downloadBytesAllowed, 40960);
  EXPECT_EQ(caller.lastCallDate, "12-31-93");

  door.minutesLeft = 75;
  WritePcboardSys();
  const std::string sys = dir.Read("PCB/PCBOARD.SYS");
  EXPECT_EQ(sys.substr(8, 1), " ");
  // The "7" is not kept: the write puts the door's own letter there.
  EXPECT_EQ(sys.substr(11, 1), "N");
  // The explicit length is needed because the NUL would otherwise end the literal. 0x28 is 40, the
  // value that was read.
  EXPECT_EQ(sys.substr(63, 2), std::string("\x28\x00", 2));
  // The caller's record is the second one, so its date lies at 400 + 87.
  EXPECT_EQ(dir.Read("PCB/MAIN/USERS").substr(kUsersRecordLength + 87, 6), "931231");
}

TEST(PcboardRecords, ByteFieldsTakeEveryValueAsUnsigned) {
  for (int value = 0; value < 256; ++value) {
    SCOPED_TRACE(value);
    ResetAllRecords();
    Record r = PcboardSysFixture();
    // One value in three fields shows their different readings: 49 is node 49, no graphics, and
    // port 1.
    r.Byte(111, value).Byte(11, value).Byte(125, value);
    // ASSERT, because the checks after it mean nothing if the record was refused.
    ASSERT_TRUE(TakePcboardSys(r.bytes(), PcboardSys));
    EXPECT_EQ(caller.nodeNumber, value);  // 1 gives 1, a blank 32, the digit "1" 49
    EXPECT_EQ(door.colourOn, value == 'Y' ? -1 : 0);
    EXPECT_EQ(door.commPort, value >= '0' && value <= '9' ? value - '0' : 0);

    TakeUsersRecord(UsersRecordFixture().Byte(107, value).Byte(110, value).bytes(), PcboardSys);
    EXPECT_EQ(caller.securityLevel, value);
    EXPECT_EQ(caller.screenLength, value);
    // The string holds char, so without the cast values from 128 up could compare as negative.
    EXPECT_EQ(static_cast<unsigned char>(UsersRecordToWrite()[107]), value);

    TakeUsersSys(UsersSysFixture().Byte(140, value).Byte(236, value).bytes());
    EXPECT_EQ(caller.expertMode, value == 1 ? "Y" : "N");
    EXPECT_EQ(caller.deleteFlag, value);
  }
}

TEST(PcboardRecords, IntegersAreLittleEndianAndSigned) {
  ResetAllRecords();
  // Read with the bytes swapped, 0x1234 would come out as 0x3412.
  ASSERT_TRUE(
      TakePcboardSys(PcboardSysFixture().Int16(23, 0x1234).Int16(109, -300).bytes(), PcboardSys));
  EXPECT_EQ(caller.userRecordNumber, 0x1234);
  EXPECT_EQ(caller.minutesLeftAtEntry, -300);

  TakeUsersSys(UsersSysFixture().Int32(154, -70000).Int32(250, -1).bytes());
  EXPECT_EQ(caller.dailyDownloadBytes, -70000);
  EXPECT_EQ(caller.messagesRead, -1);
  // Must differ from the -1 just read; an equal value would leave the record's bytes untouched and
  // test nothing.
  caller.messagesRead = -7;  // written back sign-extended to 32 bits
  EXPECT_EQ(UsersSysToWrite("12:00:00").substr(250, 4), std::string("\xF9\xFF\xFF\xFF", 4));
}

TEST(PcboardRecords, FlagsAreWrittenAsTwoCharacterNumbers) {
  ResetAllRecords();
  ASSERT_TRUE(TakePcboardSys(PcboardSysFixture().bytes(), PcboardSys));
  door.localDisplay = 0;
  door.printerOn = -1;
  door.pageBell = 1;
  const std::string r = PcboardSysToWrite(PcboardSys);
  // Three fields in one comparison: a flag written one character too wide or too narrow would
  // shift the text.
  EXPECT_EQ(r.substr(0, 6), " 0-1 1");
}

// A date that is not six characters cannot be turned back into YYMMDD, so its
// bytes stay as they were rather than being overwritten with dashes.
TEST(PcboardRecords, ADateThatIsNoDateIsLeftAsRead) {
  // The first two are stored as "--" and "12--93", which the writer refuses to turn back. "ABCDEF"
  // becomes "CD-EF-AB", which has the right shape and is turned back into itself.
  for (const char* date : {"      ", "9312  ", "ABCDEF"}) {
    SCOPED_TRACE(date);
    ResetAllRecords();
    const Record users = UsersRecordFixture().Text(87, date);
    TakeUsersRecord(users.bytes(), PcboardSys);
    EXPECT_EQ(UsersRecordToWrite().substr(87, 6), date);
  }
  TakeUsersRecord(UsersRecordFixture().Text(87, "  9312").bytes(), PcboardSys);
  // The blanks go before the text is split; otherwise the month would be "93" and the year blank.
  EXPECT_EQ(caller.lastCallDate, "12--93");
}

TEST(PcboardRecords, ShortRecordsAreAReadPastTheEnd) {
  ResetAllRecords();
  const std::string sys = PcboardSysFixture().bytes();
  const std::string users = UsersRecordFixture().bytes();
  const std::string usersSys = UsersSysFixture().bytes();
  struct Case {
    const char* name;
    std::function<void()> take;
  };
  // Three records are one byte short of their length, the nearest miss to a valid one, and the
  // last is empty.
  for (const Case& c : std::initializer_list<Case>{
           {"PCBOARD.SYS", [&] { TakePcboardSys(sys.substr(0, 127), PcboardSys); }},
           {"users record", [&] { TakeUsersRecord(users.substr(0, 399), PcboardSys); }},
           {"USERS.SYS", [&] { TakeUsersSys(usersSys.substr(0, 257)); }},
           {"empty", [&] { TakeUsersSys(""); }},
       }) {
    SCOPED_TRACE(c.name);
    try {
      c.take();
      // Without this a record that was wrongly accepted would let the test pass in silence.
      ADD_FAILURE() << "taken";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.errorNumber, 62);
    }
  }
}

TEST_F(PcboardTest, AnEmptyConnectSpeedEndsTheDoorSilently) {
  WriteSystem(PcboardSysFixture().Text(18, "     "), UsersRecordFixture());
  UsePcboardSys();
  EXPECT_THROW(ReadPcboardSys(), ProgramEnd);
  EXPECT_EQ(caller.userName, "");  // nothing else taken
  // The locked speed is stored before the empty connect speed is noticed, so it is the field that
  // still arrives.
  EXPECT_EQ(door.lockedSpeed, "38400");
  EXPECT_EQ(ScreenRow(1).find_first_not_of(' '), std::string::npos);
}

TEST_F(PcboardTest, AValueThatDoesNotFitItsByteStopsBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    bool usersSys;
    int32_t securityLevel;
    int16_t screenLength;
  };
  for (const Case& c :
       {Case{"level 256", false, 256, 23}, Case{"level -1", false, -1, 23},
        Case{"page length 256", false, 110, 256}, Case{"USERS.SYS level 256", true, 256, 24}}) {
    SCOPED_TRACE(c.name);
    ResetAllRecords();
    WriteSystem(PcboardSysFixture(), UsersRecordFixture());
    // A USERS.SYS level is 16 bits wide, so here 256 comes from the file itself.
    c.usersSys ? UseUsersSys(UsersSysFixture().Int16(145, c.securityLevel)) : UsePcboardSys();
    c.usersSys ? ReadUsersSys() : ReadPcboardSys();
    // In the PCBOARD.SYS format the users record has a single byte for each of these, so values
    // out of range can only be set after reading.
    caller.securityLevel = c.securityLevel;
    caller.screenLength = c.screenLength;
    const std::string before = Files();
    // The error comes from UsersRecordToWrite, which both writers reach before they write a file.
    EXPECT_EQ(ErrorOf(c.usersSys ? WriteUsersSys : WritePcboardSys), 5);
    EXPECT_EQ(Files(), before);
  }
}

TEST_F(PcboardTest, ARecordNumberOutsideTheUsersFileIsRefused) {
  struct Case {
    int16_t recordNumber;
    size_t fileLength;
    int16_t error;
  };
  // Numbers below 1 are refused before any read. Record 4 would start at 1200, exactly the end of
  // the file, so nothing is read. Record 3 of a 1000-byte file starts at 800 and has 200 bytes
  // left, which is a short record and so 62 instead of 63.
  for (const Case& c : {Case{0, 1200, 63}, Case{-1, 1200, 63}, Case{4, 1200, 63}, Case{3, 1000, 62},
                        Case{1, 0, 63}}) {
    SCOPED_TRACE(c.recordNumber);
    SCOPED_TRACE(c.fileLength);
    ResetAllRecords();
    WriteSystem(PcboardSysFixture().Int16(23, c.recordNumber), UsersRecordFixture());
    dir.Write("PCB/MAIN/USERS", dir.Read("PCB/MAIN/USERS").substr(0, c.fileLength));
    UsePcboardSys();
    const std::string before = Files();
    EXPECT_EQ(ErrorOf(ReadPcboardSys), c.error);
    EXPECT_EQ(Files(), before);
  }
}

// The users file shrank while the caller was in the door: nothing is written,
// rather than growing the file with a record behind its end.
TEST_F(PcboardTest, AUsersFileThatLostTheRecordIsNotWritten) {
  WriteSystem(PcboardSysFixture(), UsersRecordFixture());
  UsePcboardSys();
  ReadPcboardSys();
  // Leaves one record of 400 bytes, while record 2 needs the file to reach 800.
  dir.Write("PCB/MAIN/USERS", Record(kUsersRecordLength).bytes());
  const std::string before = Files();
  EXPECT_EQ(ErrorOf(WritePcboardSys), 63);
  // PCBOARD.SYS must be unchanged as well: the users record goes first, so its refusal stops the
  // rest.
  EXPECT_EQ(Files(), before);
}

TEST_F(PcboardTest, PcboardDatProblemsGoToTheErrorReport) {
  struct Case {
    const char* name;
    std::string dat;
    int16_t error;
  };
  std::filesystem::create_directories(dir.path() / "PCB/MAIN/USERDIR");
  for (const Case& c : {Case{"118 lines", PcboardDat(118, "C:\\PCB\\MAIN\\USERS"), 62},
                        Case{"line 29 a directory", PcboardDat(119, "C:\\PCB\\MAIN\\USERDIR"), 75},
                        Case{"line 29 empty", PcboardDat(119, ""), 75},
                        Case{"line 29 no file", PcboardDat(119, "C:\\PCB\\NONE"), 53}}) {
    SCOPED_TRACE(c.name);
    ResetAllRecords();
    WriteSystem(PcboardSysFixture(), UsersRecordFixture(), c.dat);
    UsePcboardSys();
    EXPECT_EQ(ErrorOf(ReadPcboardSys), c.error);
  }
  // The last case left PCBOARD.SYS and the drop-file path in place, so the missing PCBOARD.DAT is
  // what causes the error.
  std::filesystem::remove(dir.path() / "PCB/PCBOARD.DAT");
  EXPECT_EQ(ErrorOf(ReadPcboardSys), 53);
}

TEST_F(PcboardTest, PcbdatNamesPcboardDatWhenSet) {
  // The PCBOARD.DAT beside the drop file has only 5 lines, so reading succeeds only if PCBDAT is
  // followed.
  WriteSystem(PcboardSysFixture(), UsersRecordFixture(), PcboardDat(5, "short"));
  dir.Write("ELSEWHERE/CONFIG.DAT", PcboardDat(119, "C:\\PCB\\MAIN\\USERS"));
  UseUsersSys(UsersSysFixture());
  fake.env["PCBDAT"] = "C:\\ELSEWHERE\\CONFIG.DAT";
  ReadUsersSys();
  EXPECT_EQ(caller.lastCallDate, "12-31-93");

  fake.env["PCBDAT"] = "";  // empty counts as not set: PCBOARD.DAT beside USERS.SYS
  // 62 comes from those 5 lines, which proves that the reader went back to the file beside
  // USERS.SYS.
  EXPECT_EQ(ErrorOf(ReadUsersSys), 62);
}

TEST_F(PcboardTest, AMissingPcboardSysIsTheDropFileCheck) {
  UsePcboardSys();
  EXPECT_THROW(ReadPcboardSys(), ProgramEnd);
  // 50 is the number that ReadPcboardSys hands to CheckDropFile, and 53 is the error for a missing
  // file.
  EXPECT_EQ(dir.Read("LINTEL.ERR"), ErrorLogLine(53, 50, DateText(), TimeText()) + "\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "PCB/PCBOARD.SYS"));
}

TEST_F(PcboardTest, AShortPcboardSysIsAReadPastTheEnd) {
  WriteSystem(PcboardSysFixture(), UsersRecordFixture());
  // 100 of 128 bytes. Here the short file raises an error, whereas the same fault beside a
  // USERS.SYS ends with a message on the screen.
  dir.Write("PCB/PCBOARD.SYS", PcboardSysFixture().bytes().substr(0, 100));
  UsePcboardSys();
  EXPECT_EQ(ErrorOf(ReadPcboardSys), 62);
}

TEST_F(PcboardTest, UsersSysWithoutAWholePcboardSysBesideItEndsWithAMessage) {
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing);
    ResetAllRecords();
    WriteSystem(PcboardSysFixture(), UsersRecordFixture());
    UseUsersSys(UsersSysFixture());
    if (missing)
      std::filesystem::remove(dir.path() / "PCB/PCBOARD.SYS");
    else
      dir.Write("PCB/PCBOARD.SYS", PcboardSysFixture().bytes().substr(0, 127));
    // The bell count runs on through both rounds, so the test needs its value from just before the
    // call.
    const uint32_t bells = fake.console_.screen().Bells();
    EXPECT_THROW(ReadUsersSys(), ProgramEnd);
    EXPECT_TRUE(ScreenShows("Error reading PCBOARD.SYS"));
    EXPECT_EQ(fake.console_.screen().Bells(), bells + 1);
    // The look for the companion must not create it: a missing file stays missing and a short one
    // stays there.
    EXPECT_EQ(std::filesystem::exists(dir.path() / "PCB/PCBOARD.SYS"), !missing);
  }
}

TEST_F(PcboardTest, AMissingOrShortUsersSysGoesToTheErrorReport) {
  WriteSystem(PcboardSysFixture(), UsersRecordFixture());
  UseUsersSys(UsersSysFixture());
  // USERS.SYS is read last, after the other files were taken without trouble, so the 62 can only
  // come from its 200 bytes.
  dir.Write("PCB/USERS.SYS", UsersSysFixture().bytes().substr(0, 200));
  EXPECT_EQ(ErrorOf(ReadUsersSys), 62);
  std::filesystem::remove(dir.path() / "PCB/USERS.SYS");
  EXPECT_EQ(ErrorOf(ReadUsersSys), 53);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "PCB/USERS.SYS"));
}

}  // namespace
