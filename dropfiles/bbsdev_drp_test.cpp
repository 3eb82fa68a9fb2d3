/*
 * Checks the BBSDEV.DRP reader from raw bytes up to the door's records. The plain tests call the
 * pure functions directly, changing numbered lines of one valid sample so that a refusal can be
 * traced to the line that was changed. The fixture tests write a real file, point the fake
 * environment at it and look at what ends up in the shared caller and door records. Those records
 * outlive a single read, so a test that reads several files resets them before each one.
 */
#include "dropfiles/bbsdev_drp.h"

#include "dropfiles/drop_file_test_support.h"

namespace {

// The reference's socket example with some lines changed (numbered from 1).
std::string Example(std::initializer_list<std::pair<size_t, const char*>> changes = {}) {
  return SampleWith("BBSDEV.DRP", changes);
}

// The refusal ParseBbsdevDrp gives, or a line of -1 when it takes the file.
BbsdevRefusal RefusalOf(const std::string& bytes) {
  // Turns a throw into a value so that accepted and refused files can go through the same table
  // loops. The -1 cannot be mistaken for a real refusal, whose line is 0 for the variable or the
  // number of a line in the file. An exception of another type is not caught here and fails the
  // test.
  try {
    ParseBbsdevDrp(bytes);
  } catch (const BbsdevRefusal& refusal) {
    return refusal;
  }
  return {-1, "accepted", ""};
}

// Pins every parsed value of the unchanged sample. The tests further down lean on this: a case
// that alters one line is only telling if the other lines are known to be good.
TEST(BbsdevDrp, TheReferenceExampleIsRead) {
  BbsdevFile file = ParseBbsdevDrp(Sample("BBSDEV.DRP"));
  EXPECT_EQ(file.lines.size(), 19u);
  EXPECT_EQ(file.channel, BbsdevChannel::Socket);
  EXPECT_EQ(file.handle, 5);
  EXPECT_EQ(file.columns, 80);
  EXPECT_EQ(file.rows, 25);
  EXPECT_TRUE(file.ansi);
  ASSERT_TRUE(file.deadline.has_value());
  EXPECT_EQ(*file.deadline, 1788033600);  // 2026-08-29 20:00:00 UTC
  EXPECT_EQ(file.charset, LineCharset::Cp437);
  EXPECT_EQ(file.role, "");
  EXPECT_EQ(file.level, 90u);
  EXPECT_EQ(file.node, 1u);
  EXPECT_TRUE(file.localDisplay);
}

// Every rule of the format's sections 2 to 5, each case refused with the line it names.
TEST(BbsdevDrp, EachBrokenRuleIsRefusedNamingItsLine) {
  const std::string example = Example();
  std::string bareCr = example;
  bareCr.replace(bareCr.find("Example User\r\n"), 14, "Example\rUser\r\n");
  std::string nul = example;
  nul.insert(nul.find("550e"), 1, '\0');
  const struct Case {
    std::string bytes;
    int line;
    const char* said;
  } cases[] = {
      // Encoding and line structure.
      {"\xEF\xBB\xBF" + example, 1, "byte-order mark"},
      {Example({{4, "Ex\xC0\xAFmple"}}), 4, "not valid UTF-8"},      // overlong
      {Example({{4, "Ex\xE0\x80\xAFmple"}}), 4, "not valid UTF-8"},  // overlong, 3 bytes
      {Example({{4, "Ex\xF0\x80\x80\xAF"}}), 4, "not valid UTF-8"},  // overlong, 4 bytes
      {Example({{4, "Ex\xED\xA0\x80"}}), 4, "not valid UTF-8"},      // a surrogate
      {Example({{4, "Ex\xF4\x90\x80\x80"}}), 4, "not valid UTF-8"},  // past U+10FFFF
      {Example({{4, "Ex\xF5\x80\x80\x80"}}), 4, "not valid UTF-8"},
      {Example({{4, "Ex\xC3"}}), 4, "not valid UTF-8"},  // cut short by the line end
      {example.substr(0, example.size() - 2) + "\xC3", 19, "middle of a UTF-8 character"},
      {bareCr, 4, "CR not followed by LF"},
      {nul, 5, "NUL"},
      {example.substr(0, example.size() - 2), 19, "no line end"},
      {Example({{4, "Example\tUser"}}), 4, "control character U+0009"},
      {Example({{4, "Example\x7FUser"}}), 4, "control character U+007F"},
      {Example({{4, "Example\xC2\x85User"}}), 4, "control character U+0085"},
      {Example({{4, " Example User"}}), 4, "begins with white space"},
      {Example({{15, "Example Board "}}), 15, "ends with white space"},
      {Example({{4, "\xC2\xA0User"}}), 4, "begins with white space"},
      {Example({{16, "Sysop\xE3\x80\x80"}}), 16, "ends with white space"},
      {Example({{16, "Sysop\xE2\x80\xAF"}}), 16, "ends with white space"},
      // Version and line count.
      {Example({{1, "2.0"}}), 1, "is version \"2.0\""},
      {Example({{1, "10.0"}}), 1, "is version \"10.0\""},
      {Example({{1, "0.0"}}), 1, "is version \"0.0\""},
      {Example({{1, "01.0"}}), 1, "must be the version"},
      {Example({{1, "1.00"}}), 1, "must be the version"},
      {Example({{1, "1."}}), 1, "must be the version"},
      {Example({{1, "1"}}), 1, "must be the version"},
      {Example({{1, "1.a"}}), 1, "must be the version"},
      {Example({{20, "more"}}), 20, "exactly 19 lines"},
      {SampleWith("BBSDEV.DRP", {}, 18), 19, "has 18 lines"},
      {"", 1, "the file is empty"},
      // The channel (lines 2 and 3).
      {Example({{2, "Socket"}}), 2, "must be one of local, stdio"},
      {Example({{2, "telnet"}}), 2, "must be one of local, stdio"},
      {Example({{2, ""}}), 2, "must be one of local, stdio"},
      {Example({{2, "local"}}), 3, "must be empty"},
      {Example({{2, "stdio"}}), 3, "must be empty"},
      {Example({{3, ""}}), 3, "socket's descriptor"},
      {Example({{3, "05"}}), 3, "socket's descriptor"},
      {Example({{3, "-1"}}), 3, "socket's descriptor"},
      {Example({{3, "2147483648"}}), 3, "socket's descriptor"},
      {Example({{2, "serial"}, {3, "tty"}}), 3, "tty's descriptor"},
      {Example({{2, "winserial"}, {3, ""}}), 3, "Windows handle"},
      {Example({{2, "uart"}, {3, "03f8,4"}}), 3, "four upper-case hex digits"},
      {Example({{2, "uart"}, {3, "03F84"}}), 3, "four upper-case hex digits"},
      {Example({{2, "uart"}, {3, "03F8,16"}}), 3, "four upper-case hex digits"},
      {Example({{2, "fossil"}, {3, "255"}}), 3, "FOSSIL port, 0 to 254"},
      {Example({{2, "fossil"}, {3, ""}}), 3, "FOSSIL port, 0 to 254"},
      // The channels a Linux door cannot use, refused by name.
      {Example({{2, "winserial"}, {3, "1234"}}), 2, "\"winserial\", a Windows COM handle"},
      {Example({{2, "uart"}, {3, "03F8,4"}}), 2, "\"uart\", direct access to a DOS UART"},
      {Example({{2, "fossil"}, {3, "0"}}), 2, "\"fossil\", a DOS FOSSIL driver"},
      // The fields.
      {Example({{4, ""}}), 4, "the caller's alias"},
      {Example({{5, ""}}), 5, "the BBS's key"},
      {Example({{14, ""}}), 14, "the BBS software"},
      {Example({{15, ""}}), 15, "the board's name"},
      {Example({{16, ""}}), 16, "the sysop's alias"},
      {Example({{6, "01"}}), 6, "width in columns"},
      {Example({{6, "0"}}), 6, "width in columns"},
      {Example({{6, "65536"}}), 6, "width in columns"},
      {Example({{7, ""}}), 7, "height in rows"},
      {Example({{8, "y"}}), 8, "Y or N"},
      {Example({{9, "YY"}}), 9, "Y or N"},
      {Example({{19, ""}}), 19, "Y or N"},
      {Example({{10, "."}}), 10, "CTerm version"},
      {Example({{10, "1."}}), 10, "CTerm version"},
      {Example({{10, ".1"}}), 10, "CTerm version"},
      {Example({{10, "1..2"}}), 10, "CTerm version"},
      {Example({{10, "01"}}), 10, "CTerm version"},
      {Example({{11, "2026-08-29T20:00:00+01:00"}}), 11, "logoff deadline"},
      {Example({{11, "2026-08-29t20:00:00z"}}), 11, "logoff deadline"},
      {Example({{11, "2026-08-29T20:00:00.5Z"}}), 11, "logoff deadline"},
      {Example({{11, "2026-02-29T20:00:00Z"}}), 11, "logoff deadline"},  // no leap year
      {Example({{11, "2026-08-29T24:00:00Z"}}), 11, "logoff deadline"},
      {Example({{11, "2026-12-31T23:59:60Z"}}), 11, "logoff deadline"},  // no leap second
      {Example({{12, ""}}), 12, "character set"},
      {Example({{12, "UTF 8"}}), 12, "character set"},
      {Example({{13, ""}}), 13, "language tag"},
      {Example({{13, "en_US"}}), 13, "language tag"},
      {Example({{13, "en-"}}), 13, "language tag"},
      {Example({{13, "e"}}), 13, "language tag"},
      {Example({{13, "toolonglanguage"}}), 13, "language tag"},
      {Example({{13, "en-US-US"}}), 13, "language tag"},
      {Example({{13, "en-a"}}), 13, "language tag"},
      {Example({{17, "Sysop"}}), 17, "sysop, cosysop or a number"},
      {Example({{17, "-1"}}), 17, "sysop, cosysop or a number"},
      {Example({{17, "01"}}), 17, "sysop, cosysop or a number"},
      {Example({{17, "18446744073709551616"}}), 17, "sysop, cosysop or a number"},
      {Example({{18, "-1"}}), 18, "node number"},
      {Example({{18, "01"}}), 18, "node number"},
      {Example({{18, ""}}), 18, "node number"},
  };
  for (const Case& c : cases) {
    BbsdevRefusal refusal = RefusalOf(c.bytes);
    EXPECT_EQ(refusal.line, c.line) << c.said << ": " << refusal.what;
    // Only a fragment of the message is compared, so the wording around it may change, but the
    // fragment must still tell apart two rules that refuse the same line.
    EXPECT_NE(refusal.what.find(c.said), std::string::npos) << refusal.what;
    EXPECT_EQ(refusal.Said().rfind("BBSDEV.DRP line " + std::to_string(c.line) + ": ", 0), 0u);
  }
}

// The counterpart of the refusals: values that sit just inside a limit or look wrong but are
// allowed. A rule made stricter by mistake fails here, while the refusal table would still pass.
TEST(BbsdevDrp, WhatTheRulesAllow) {
  std::string lfOnly = Example();
  // Erasing the CR leaves the index on its LF, so the search can go on from the same place without
  // skipping a line end.
  for (size_t at = lfOnly.find("\r\n"); at != std::string::npos; at = lfOnly.find("\r\n", at))
    lfOnly.erase(at, 1);
  // Many entries pair with a refused neighbour. Descriptor 2147483647 passes and 2147483648 does
  // not; level 18446744073709551615 is the largest 64-bit value and one more is refused; 29
  // February is taken in 2028 but not in 2026. Extra lines pass under version 1.7, while the
  // sample's own version insists on 19. A deadline before 1970 is valid and gives negative
  // seconds. "i-klingon" and "zh-min-nan" are tags registered before the present language tag
  // syntax, and "i-klingon" does not fit that syntax, so it needs an exception of its own.
  const std::string accepted[] = {
      lfOnly,
      Example({{1, "1.7"}, {20, "a later minor's line"}, {21, ""}}),
      Example({{1, "1.1"}}),
      Example({{2, "local"}, {3, ""}}),
      Example({{2, "stdio"}, {3, ""}}),
      Example({{3, "0"}}),
      Example({{2, "serial"}, {3, "2147483647"}}),
      Example({{4, "J\xC3\xBCrgen \xE2\x80\x8B"}}),  // a zero-width space is no white space
      Example({{6, "65535"}, {7, "1"}}),
      Example({{10, ""}}),
      Example({{10, "0"}}),
      Example({{10, "1.0.23"}}),
      Example({{11, ""}}),
      Example({{11, "1969-12-31T23:59:59Z"}}),
      Example({{11, "2028-02-29T00:00:00Z"}}),
      Example({{12, "ibm437"}}),
      Example({{12, "uTf-8"}}),
      Example({{12, "windows-1252"}}),
      Example({{13, "zh-Hant-TW"}}),
      Example({{13, "de-CH-1901"}}),
      Example({{13, "sl-rozaj-biske"}}),
      Example({{13, "en-a-bbb-x-a-ccc"}}),
      Example({{13, "x-whatever"}}),
      Example({{13, "i-klingon"}}),
      Example({{13, "zh-min-nan"}}),
      Example({{17, "sysop"}}),
      Example({{17, "cosysop"}}),
      Example({{17, "18446744073709551615"}}),
      Example({{18, "0"}}),
      Example({{19, "N"}}),
  };
  // A line other than -1 means the file was refused, and the message then names the rule that was
  // too strict.
  for (const std::string& bytes : accepted) {
    BbsdevRefusal refusal = RefusalOf(bytes);
    EXPECT_EQ(refusal.line, -1) << refusal.Said();
  }
}

// Names are matched without regard to case. ISO-8859-1 and IBM850 are real character sets that the
// door does not speak; they fall back to ASCII because their lower 128 codes agree with it,
// whereas their upper halves differ from code page 437.
TEST(BbsdevDrp, CharacterSetsAsTheDoorSpeaksThem) {
  EXPECT_EQ(CharsetNamed("UTF-8"), LineCharset::Utf8);
  EXPECT_EQ(CharsetNamed("utf-8"), LineCharset::Utf8);
  EXPECT_EQ(CharsetNamed("IBM437"), LineCharset::Cp437);
  EXPECT_EQ(CharsetNamed("cp437"), LineCharset::Cp437);
  EXPECT_EQ(CharsetNamed("US-ASCII"), LineCharset::Ascii);
  EXPECT_EQ(CharsetNamed("ISO-8859-1"), LineCharset::Ascii);
  EXPECT_EQ(CharsetNamed("IBM850"), LineCharset::Ascii);
}

// The current time is passed in, so no clock is involved. 1799 seconds left give 29 minutes, as
// the remainder is dropped. A year is 525600 minutes, more than an int16_t can hold, so the limit
// of 9999 has to be applied before the value is narrowed; otherwise it would wrap.
TEST(BbsdevDrp, MinutesLeftBeforeTheDeadline) {
  const int64_t now = 1'000'000'000;
  EXPECT_EQ(MinutesBefore(std::nullopt, now), kBbsdevMostMinutes);
  EXPECT_EQ(MinutesBefore(now + 30 * 60, now), 30);
  EXPECT_EQ(MinutesBefore(now + 30 * 60 - 1, now), 29);  // whole minutes only
  EXPECT_EQ(MinutesBefore(now + 59, now), 0);
  EXPECT_EQ(MinutesBefore(now, now), 0);
  EXPECT_EQ(MinutesBefore(now - 3600, now), 0);
  EXPECT_EQ(MinutesBefore(now + int64_t{86400} * 365, now), kBbsdevMostMinutes);
}

// Builds on the drop-file fixture, which supplies the temporary directory, the fake environment
// and the startup read.
class BbsdevDrpRead : public DropFileTest {
 protected:
  // Writes the file as BBSDEV.DRP in the door's directory and names it through
  // BBSDEV_DRP, the configuration's line 1 pointing elsewhere.
  void ReadFromEnvironment(const std::string& bytes) {
    // The file must be in place before the read at the end of this function. It gets a directory
    // of its own, so a test can count the files there afterwards.
    dir.Write("node1/BBSDEV.DRP", bytes);
    fake.env["BBSDEV_DRP"] = (dir.path() / "node1/BBSDEV.DRP").string();
    // Marks the path as coming from the variable, which is what brings in the rule that it must be
    // absolute. It is set on every call because a test may have reset the records since the last
    // one.
    door.dropFileFromEnvironment = true;
    ReadAsStartup(fake.env["BBSDEV_DRP"]);
  }
};

// Follows one socket call through the whole read and then through a write that must change
// nothing. Flags in the door record use -1 for true, hence the -1 for the handed-over line and for
// ANSI. Names arrive in UTF-8 and are stored in code page 437: the two bytes C3 BC become the
// single byte 81, and C3 A9 becomes 82.
TEST_F(BbsdevDrpRead, IntoTheCallerRecordAndNothingWrittenBack) {
  fake.clock_.Set(2026, 8, 29, 19, 15, 30);  // the fake clock counts in UTC
  ReadFromEnvironment(Example({{4, "J\xC3\xBCrgen \xC5\x81ukasz"}, {16, "S\xC3\xA9n"}}));
  EXPECT_EQ(door.dropFormat, BbsdevDrp);
  EXPECT_EQ(ChosenDropFormat(), BbsdevDrp);
  EXPECT_EQ(caller.userName, "J\x81rgen ?ukasz");  // code page 437; no PC letter for the L
  EXPECT_EQ(caller.firstName, "J\x81rgen");
  EXPECT_EQ(caller.userKey, "550e8400-e29b-41d4-a716-446655440000");
  EXPECT_EQ(caller.dropSysopName, "S\x82n");
  EXPECT_EQ(caller.minutesLeftAtEntry, 44);  // 44.5 minutes to 20:00 UTC
  EXPECT_EQ(door.lineHandedOver, -1);
  EXPECT_EQ(door.commType, 2);
  EXPECT_EQ(door.lineHandle, 5);
  EXPECT_EQ(door.localMode, 0);
  EXPECT_EQ(door.ansiOn, -1);
  EXPECT_EQ(caller.securityLevel, 90);
  EXPECT_EQ(caller.nodeNumber, 1);
  EXPECT_EQ(caller.language, "en-US");
  EXPECT_EQ(caller.screenColumns, 80);
  EXPECT_EQ(caller.screenLength, 25);
  EXPECT_EQ(caller.logonTime, "19:15");
  EXPECT_FALSE(door.withoutLocalScreen);
  // WriteDropFile has to report success although this format is never written, so callers need no
  // special case for it. Equal bytes show that the file was left alone, and the count of one shows
  // that no second file appeared beside it.
  const std::string before = dir.Read("node1/BBSDEV.DRP");
  ASSERT_TRUE(WriteDropFile());
  EXPECT_EQ(dir.Read("node1/BBSDEV.DRP"), before);
  EXPECT_EQ(FilesIn(dir.path() / "node1"), 1u);
}

// Each channel sets a different mark: local sets localMode, stdio sets useFossil, and socket and
// serial set lineHandedOver with commType 2 or 1. The level is 64 bits wide in the file but 32 in
// the caller record, so the largest value is held at 2147483647 and does not wrap. A role given as
// a word leaves the number at 0.
TEST_F(BbsdevDrpRead, EachChannelAndRole) {
  const struct Case {
    const char* type;
    const char* parameter;
    const char* level;
    int16_t localMode, useFossil, handedOver;
    int32_t commType;
    const char* role;
    int32_t securityLevel;
  } cases[] = {
      {"local", "", "sysop", 1, 0, 0, 0, "sysop", 0},
      {"stdio", "", "cosysop", 0, 1, 0, 0, "cosysop", 0},
      {"socket", "0", "18446744073709551615", 0, 0, -1, 2, "", 2147483647},
      {"serial", "7", "20", 0, 0, -1, 1, "", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Without the reset, a mark such as localMode from the first case could still be set when the
    // next channel is checked.
    ResetAllRecords();
    ReadFromEnvironment(Example({{2, c.type}, {3, c.parameter}, {17, c.level}, {19, "N"}}));
    EXPECT_EQ(door.localMode, c.localMode);
    EXPECT_EQ(door.useFossil, c.useFossil);
    EXPECT_EQ(door.lineHandedOver, c.handedOver);
    // Only socket and serial carry a descriptor. For the other two the parameter is empty, and
    // std::stoi would throw on it.
    if (c.handedOver == -1) {
      EXPECT_EQ(door.commType, c.commType);
      EXPECT_EQ(door.lineHandle, std::stoi(c.parameter));
    }
    EXPECT_EQ(caller.securityRole, c.role);
    EXPECT_EQ(caller.securityLevel, c.securityLevel);
    EXPECT_TRUE(door.withoutLocalScreen);
  }
}

TEST_F(BbsdevDrpRead, TheNameFindsTheFormatAndTheVariableMustBeAbsolute) {
  EXPECT_EQ(DropFormatOfPath("/BBS/NODE1/BBSDEV.DRP"), BbsdevDrp);
  // The file written here is valid, so the refusal can only come from the relative path.
  dir.Write("BBSDEV.DRP", Example());
  fake.env["BBSDEV_DRP"] = "BBSDEV.DRP";
  door.dropFileFromEnvironment = true;
  door.dropFilePath = "BBSDEV.DRP";
  try {
    ReadDropFile();
    ADD_FAILURE() << "a relative BBSDEV_DRP was taken";
  } catch (const BbsdevRefusal& refusal) {
    EXPECT_EQ(refusal.Said(), "BBSDEV_DRP: is \"BBSDEV.DRP\", which is no absolute path");
  }
}

// A last piece without a line end still counts as a line, but a closing line end does not start
// another: "a", an empty line and the final LF give two entries, not three.
TEST(BbsdevDrp, LinesAsReadForTheSysop) {
  EXPECT_EQ(BbsdevLinesAsRead("1.0\r\nsocket\nx"),
            (std::vector<std::string>{"1.0", "socket", "x"}));
  EXPECT_EQ(BbsdevLinesAsRead("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
}

}  // namespace
