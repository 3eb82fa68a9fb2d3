/*
 * Runs the drop-file readers and writers against sample files in a temporary directory that stands
 * for drive C:, with a fake clock and console. The tests cover the choice of format, the error
 * screens with their logged numbers, and what a file looks like after being read and written back.
 * The door and caller records are global, so tests that loop over cases reset them each time, and
 * those that compare the directory or the error log empty it as well.
 */
#include "dropfiles/drop_file.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "dropfiles/drop_file_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// MYDOOR.SYS shows that the end is matched without a separator, and DORINFO.DEF that the node
// digit may be absent.
TEST_F(DropFileTest, TheEndOfThePathChoosesTheFormat) {
  struct Case {
    const char* path;  // as configuration line 1 gives it, upper-cased
    const char* sample;
    int16_t format;
  } cases[] = {
      {"C:\\BBS\\DOOR.SYS", "DOOR.SYS", DoorSys},
      {"C:\\BBS\\MYDOOR.SYS", "DOOR.SYS", DoorSys},
      {"C:\\BBS\\CALLINFO.BBS", "CALLINFO.BBS", CallinfoBbs},
      {"C:\\WWIV\\CHAIN.TXT", "CHAIN.TXT", ChainTxt},
      {"C:\\BBS\\NODE1\\DORINFO1.DEF", "DORINFO1.DEF", DorinfoDef},
      {"C:\\BBS\\DORINFO.DEF", "DORINFO1.DEF", DorinfoDef},
      {"C:\\SF\\SFDOORS.DAT", "SFDOORS.DAT", SfdoorsDat},
      {"C:\\TRIBBS\\TRIBBS.SYS", "TRIBBS.SYS", TribbsSys},
      {"C:\\BBS\\NODE2\\DOOR32.SYS", "DOOR32.SYS", Door32Sys},
  };
  for (const Case& c : cases) {
    ResetAllRecords();
    // Skips "C:\", since the fixture maps that drive to the test directory; the rest becomes a
    // path with forward slashes.
    std::string linuxPath = c.path + 3;
    std::replace(linuxPath.begin(), linuxPath.end(), '\\', '/');
    dir.Write(linuxPath, Sample(c.sample));
    door.dropFilePath = c.path;
    ReadDropFile();
    EXPECT_EQ(door.dropFormat, c.format) << c.path;
    // Four letters in upper case are enough to show that the right reader ran, whatever case the
    // sample uses and whatever follows the first name.
    EXPECT_EQ(UpperCase(caller.userName.substr(0, 4)), "JOHN") << c.path;
  }
}

TEST_F(DropFileTest, UserinfoReadsTheDoorSysBesideItFirst) {
  dir.Write("BBS/DOOR.SYS", Sample("DOOR.SYS"));
  dir.Write("BBS/USERINFO.DAT", Sample("USERINFO.DAT"));
  door.dropFilePath = "C:\\BBS\\USERINFO.DAT";
  ReadDropFile();
  EXPECT_EQ(door.dropFormat, UserinfoDat);
  // The path was pointed at DOOR.SYS during the read and must be back by now.
  EXPECT_EQ(door.dropFilePath, "C:\\BBS\\USERINFO.DAT");
  EXPECT_EQ(caller.city, "PHOENIX, AZ");       // from DOOR.SYS
  EXPECT_EQ(caller.userName, "JOHN Q SMITH");  // from USERINFO.DAT
}

TEST_F(DropFileTest, AnUnknownNameShowsTheConfigurationErrorAndEnds) {
  // The first path has DORINFO as a directory, one character too far from the end for the window
  // of 12; the second has an unlisted name; the third is empty.
  for (const char* path : {"C:\\DORINFO\\X.DEF", "C:\\BBS\\EXITINFO.BBS", ""}) {
    ResetAllRecords();
    fake.console_.screen().Clear();
    door.dropFilePath = path;
    int64_t before = fake.clock_.NowMs();
    try {
      ReadDropFile();
      ADD_FAILURE() << path << " was read";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exitCode, 0);
    }
    EXPECT_EQ(TrimmedRow(2),
              "Configuration error!  You must specify the path to one of the following:");
    std::vector<std::string> formats = KnownFormatLines();
    for (size_t i = 0; i < formats.size(); ++i) EXPECT_EQ(TrimmedRow(3 + static_cast<int>(i)), formats[i]);
    // 54 ticks of about 54.9 ms come to some 2966 ms, which is why the bound lies under 3000.
    EXPECT_GE(fake.clock_.NowMs() - before, 2900);  // 3 x 18 ticks
    EXPECT_TRUE(TakeSent().empty());
  }
}

// The list names every format a path can choose, each once: DOOR32.SYS and
// whatever comes after it too.
TEST_F(DropFileTest, TheConfigurationErrorListsEveryKnownFormat) {
  std::string listed;
  for (const std::string& line : KnownFormatLines()) {
    EXPECT_LE(line.size(), 76u) << line;
    listed += line + " ";
  }
  // The first five names take 61 characters with commas and blanks, and the blank after
  // USERINFO.DAT is the 62nd.
  EXPECT_EQ(listed.substr(0, 62), "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT, ");
  std::set<DropFormat> named;
  std::istringstream words(listed);
  for (std::string word; words >> word;) {
    if (word == "or") continue;
    ASSERT_TRUE(word.back() == ',' || word.back() == '.') << listed;
    word.pop_back();
    if (word == "DORINFOx.DEF") word = "DORINFO1.DEF";
    DropFormat format = DropFormatOfPath("C:\\BBS\\" + word);
    EXPECT_NE(format, NoDropFile) << word;
    // insert gives false in second when the format was already there, so a repeated row fails
    // here.
    EXPECT_TRUE(named.insert(format).second) << word << " twice";
  }
  // Walks the formats by number, so one without a row in the table is named by its number in the
  // failure.
  for (int16_t format = PcboardSys; format <= Door32Sys; ++format)
    EXPECT_EQ(named.count(static_cast<DropFormat>(format)), 1u) << format;
  // The blank after the period comes from the joining loop above.
  EXPECT_EQ(listed.substr(listed.size() - 2), ". ");
}

TEST_F(DropFileTest, AMissingFileIsReportedWithTheFormatsNumber) {
  struct Case {
    const char* path;
    const char* present;  // a file that is there, or ""
    int16_t number;
  } cases[] = {
      {"DOOR.SYS", "", 30},
      {"CALLINFO.BBS", "", 20},
      {"CHAIN.TXT", "", 130},
      {"DORINFO1.DEF", "", 40},
      {"SFDOORS.DAT", "", 120},
      {"GTUSER.BBS", "", 45},
      {"TRIBBS.SYS", "", 73},
      {"DOOR32.SYS", "", 140},
      // USERINFO.DAT: its DOOR.SYS is looked for first, even when USERINFO.DAT is there.
      {"USERINFO.DAT", "USERINFO.DAT", 30},
      {"USERINFO.DAT", "DOOR.SYS", 75},
  };
  for (const Case& c : cases) {
    ResetAllRecords();
    // Also removes the error log of the previous case; the comparison below takes the whole log
    // and expects a single line.
    EmptyDir();
    if (*c.present) dir.Write(c.present, Sample(c.present));
    door.dropFilePath = c.path;
    // The error report ends the program by throwing ProgramEnd, so the test goes on to look at the
    // log.
    EXPECT_THROW(ReadDropFile(), ProgramEnd) << c.path;
    EXPECT_EQ(ErrorLog(), LoggedNow(53, c.number)) << c.path << " beside " << c.present;
    EXPECT_NE(ScreenRow(20).find("File not found"), std::string::npos);
  }
}

TEST_F(DropFileTest, TheMissingFileMessageWaitsForAKeyOrThreeSeconds) {
  door.dropFilePath = "DOOR.SYS";
  int64_t before = fake.clock_.NowMs();
  EXPECT_THROW(ReadDropFile(), ProgramEnd);
  // Three seconds on "Error reading System File!!", two on the error report.
  EXPECT_GE(fake.clock_.NowMs() - before, 4900);

  // One key waiting beforehand has to cut both pauses short, from about five seconds to under half
  // a second.
  fake.console_.Press("x");
  before = fake.clock_.NowMs();
  EXPECT_THROW(ReadDropFile(), ProgramEnd);
  EXPECT_LT(fake.clock_.NowMs() - before, 500);
}

TEST_F(DropFileTest, LfOnlyAndLowerCaseFilesReadLikeDosOnesAndKeepTheirLineEnds) {
  const Lines dosLines = SampleLines("DOOR.SYS");
  // Each case pairs another spelling of the name with another line end, while the path asked for
  // stays DOOR.SYS.
  struct Case {
    const char* name;
    LineEnd lineEnd;
  } cases[] = {{"door.sys", LineEnd::Lf}, {"Door.Sys", LineEnd::Cr}, {"DOOR.SYS", LineEnd::CrLf}};
  for (const Case& c : cases) {
    ResetAllRecords();
    EmptyDir();
    std::string bytes = JoinTextLines(dosLines, c.lineEnd);
    dir.Write(c.name, bytes);
    ReadAsStartup("DOOR.SYS");
    EXPECT_EQ(caller.userName, "JOHN SMITH") << c.name;
    EXPECT_EQ(door.commPort, 2) << c.name;
    EXPECT_EQ(caller.messagesLeft, 14) << c.name;

    door.minutesLeft = 45;
    ASSERT_TRUE(WriteDropFile());
    Lines expected = dosLines;
    expected[16] = "12-31-93";
    EXPECT_EQ(dir.Read(c.name), JoinTextLines(expected, c.lineEnd)) << c.name;
    // The BBS's own file is replaced, not joined by an upper-case twin.
    EXPECT_EQ(FilesIn(dir.path()), 1u) << c.name;
  }
}

TEST_F(DropFileTest, AFileThatEndsInCtrlZOrWithoutALineEndStillReads) {
  dir.Write("DOOR.SYS", "COM1:\r\n2400\r\n8\r\n3\x1aJUNK\r\n");
  ReadAsStartup("DOOR.SYS");
  EXPECT_EQ(caller.nodeNumber, 3);
  EXPECT_EQ(caller.userName, "");
  ResetAllRecords();
  // A last line without a line end still counts as a line.
  dir.Write("DOOR.SYS", "COM1:\r\n2400\r\n8\r\n4");
  ReadAsStartup("DOOR.SYS");
  EXPECT_EQ(caller.nodeNumber, 4);
}

TEST_F(DropFileTest, FormatsWithoutAWriterWriteNothingAndUnknownOnesSaySo) {
  for (int16_t format : {ChainTxt, GtuserBbs, Door32Sys, BbsdevDrp}) {
    door.dropFormat = format;
    EXPECT_TRUE(WriteDropFile());
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // Values on both sides of the known formats, which must reach the writer's default case.
  for (int16_t format : {0, 13, -1}) {
    door.dropFormat = format;
    EXPECT_FALSE(WriteDropFile());
  }
}

TEST_F(DropFileTest, AWriterFailureIsReportedAndLeavesTheOldFileWhole) {
  dir.Write("BBS/DOOR.SYS", Sample("DOOR.SYS"));
  ReadAsStartup("C:\\BBS\\DOOR.SYS");

  // The disk fills up half-way through the new file.
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  // A limit of 200 bytes makes the write of the new file fail part of the way through.
  small.rlim_cur = 200;
  // Going over the limit raises SIGXFSZ, which by default kills the process; ignored, it lets the
  // write fail with an error that the code can report.
  auto previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(WriteDropFile(), ProgramEnd);
  // The limit holds for the whole process, so it is lifted before the checks and later tests use
  // files.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);

  EXPECT_EQ(ErrorLog(), LoggedNow(61, 30));
  EXPECT_EQ(dir.Read("BBS/DOOR.SYS"), Sample("DOOR.SYS"));
  // One file means that the half-written new one was removed.
  EXPECT_EQ(FilesIn(dir.path() / "BBS"), 1u);
}

TEST_F(DropFileTest, WritingIntoADirectoryThatWentAwayIsReported) {
  dir.Write("BBS/NODE1/DORINFO1.DEF", Sample("DORINFO1.DEF"));
  ReadAsStartup("C:\\BBS\\NODE1\\DORINFO1.DEF");
  // The directory goes after the read, so the failure comes from the writer: error 76 under
  // DORINFO's number 40.
  std::filesystem::remove_all(dir.path() / "BBS");
  EXPECT_THROW(WriteDropFile(), ProgramEnd);
  EXPECT_EQ(ErrorLog(), LoggedNow(76, 40));
}

TEST_F(DropFileTest, ReadDropLinesTrimsPadsAndStops) {
  dir.Write("X.TXT", "  ONE  \n\nTHREE\nFOUR\n");
  // The empty second line keeps its place, and FOUR is cut because three lines were asked for.
  EXPECT_EQ(ReadDropLines("X.TXT", 3), (Lines{"ONE", "", "THREE"}));
  // Four lines are there and six are asked for, so two empty ones are added.
  EXPECT_EQ(ReadDropLines("X.TXT", 6), (Lines{"ONE", "", "THREE", "FOUR", "", ""}));
}

// 40000, 32768 and 57600 exceed a signed 16-bit field, yet must return unchanged. Forty nines stop
// at the ends of the 32-bit range, and "0012" loses its zeros because that line is written from
// its number.
TEST_F(DropFileTest, NumbersTheDoorLeavesAloneGoBackAsTheBbsWroteThem) {
  const std::string kFortyNines(40, '9');
  struct Case {
    const char* file;
    size_t line;
    std::string read, written;
  } cases[] = {
      {"DOOR.SYS", 16, "40000", "40000"},  // times on
      {"DOOR.SYS", 46, "32768", "32768"},  // the daily file limit a BBS writes as "none"
      {"DOOR.SYS", 51, "0012", "12"},      // still written as a number
      {"DOOR.SYS", 52, kFortyNines, "2147483647"},
      {"TRIBBS.SYS", 12, "57600", "57600"},  // a speed where the port belongs
      {"SFDOORS.DAT", 6, "57600", "57600"},
      {"SFDOORS.DAT", 24, "-" + kFortyNines, "-2147483648"},
  };
  for (const Case& c : cases) {
    ResetAllRecords();
    EmptyDir();
    Lines back = RoundTrip(c.file, SampleWith(c.file, {{c.line, c.read.c_str()}}));
    // The table counts lines from 1. at() throws if the written file is too short.
    EXPECT_EQ(back.at(c.line - 1), c.written) << c.file << " line " << c.line;
  }
}

TEST_F(DropFileTest, AnyBytesAreReadByTheRulesAndWrittenBack) {
  std::string binary;
  // 131 is odd, so the sequence passes through all 256 byte values before it repeats, 16 times in
  // 4096 bytes.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131 + 7) % 256);
  // The explicit length on the second input keeps its NUL bytes, which would otherwise end the
  // string. The third has two huge lines and is 4 bytes short of 1 MiB; the last is an empty file.
  const std::string inputs[] = {
      binary,
      std::string("COM1:\0\r\n\0\0\0\r\n", 10),
      std::string(1 << 19, 'X') + "\r\n" + std::string((1 << 19) - 8, '7') + "\r\n",
      std::string(60, '\n'),
      "1234567890123456789012345678901234567890\r\n-99999999999999999999999.5\r\n",
      "",
  };
  const char* names[] = {"DOOR.SYS",  "DORINFO1.DEF", "CALLINFO.BBS", "SFDOORS.DAT",
                         "CHAIN.TXT", "USERINFO.DAT", "GTUSER.BBS",   "TRIBBS.SYS"};
  for (const std::string& bytes : inputs) {
    for (const char* name : names) {
      ResetAllRecords();
      EmptyDir();
      dir.Write(name, bytes);
      dir.Write("DOOR.SYS", bytes);  // the one beside USERINFO.DAT
      door.dropFilePath = name;
      if (std::string(name) == "GTUSER.BBS") {
        // Too few fields for GT Power ends the program through the error report.
        try {
          // Both outcomes are accepted, but if the program ends it must be with error 5 under
          // number 45.
          ReadDropFile();
        } catch (const ProgramEnd&) {
          EXPECT_EQ(ErrorLog(), LoggedNow(5, 45));
        }
        continue;
      }
      // No exception is expected here: whatever the bytes, the reader has to finish and the writer
      // has to accept the result.
      ReadDropFile();
      EXPECT_TRUE(WriteDropFile()) << name;
    }
  }
}

}  // namespace
