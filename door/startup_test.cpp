/*
 * Runs the door's start-up, its ANSI probe and its banner drawing against the fake platform in
 * `fake` and the files under `dir`. A test writes a configuration and a drop file, sets the
 * command line or environment, runs DoorStartup through ExitCodeOf, then reads the outcome from
 * the global records `door` and `caller`, the screen rows and the counters of `fake.line`. Those
 * records and the line outlive a start, so a test that starts several times has to reset whatever
 * its checks depend on. ProbeAnsi is called separately, after a start or after OpenCallerLine.
 */
#include "door/startup.h"

#include <sys/stat.h>

#include <filesystem>

#include "door/supervision.h"
#include "dropfiles/drop_file.h"
#include "platform/pc_font.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "serial/pause.h"
#include "tests/test_support.h"

namespace {

// Not every machine has this font; the banner test skips its glyph checks when the file cannot be
// read.
const char* const kVgaFont = "/usr/share/consolefonts/Lat15-VGA8.psf.gz";

std::string Dorinfo(const std::string& port, const std::string& minutesLeft = "45") {
  return "Test BBS\r\nJoe\r\nSysop\r\n" + port +
         "\r\n2400 BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\nHere\r\n1\r\n30\r\n" + minutesLeft + "\r\n";
}

class StartupTest : public DoorTest {
 protected:
  // The drop file written here is the one WriteConfig names by default. A test that needs another
  // port overwrites it before starting.
  StartupTest() {
    programName = "Divquest";
    programVersion = " Ver 1.9";
    dir.Write("DORINFO2.DEF", Dorinfo("COM2"));
  }
  // Writes the five lines of a configuration: drop file, BBS name, sysop's first and last name,
  // and a line for the game. Start-up takes the first four and leaves YES unread. The blanks
  // around the BBS name have to be trimmed by the reader.
  void WriteConfig(const std::string& name, const std::string& dropFile = "dorinfo2.def") {
    dir.Write(name, dropFile + "\r\n Wildcat! \r\nJoe\r\nSysop\r\nYES\r\n");
  }
  // Gives -1 when DoorStartup returns and the door may go on, or the exit code, 0 in these tests,
  // when start-up ended the program.
  int Start() {
    return ExitCodeOf([] { DoorStartup(); });
  }
  // A start from fresh records and a fresh line, one of several in a test.
  int StartAgain(const char* commandLine) {
    ResetAllRecords();
    ClosePort();
    // The new state starts its counters at zero, so a case can expect exactly one open whatever
    // the cases before it did. It also drops settings made on the old line, such as `usable`.
    fake.line = std::make_shared<FakeLineState>();
    fake.commandLine = commandLine;
    return Start();
  }
};

TEST_F(StartupTest, LocalNeedsNoConfigurationAndNoLine) {
  fake.commandLine = "LOCAL";
  EXPECT_EQ(Start(), -1);
  EXPECT_EQ(door.localMode, 1);
  EXPECT_EQ(caller.userName, "SysOp");
  EXPECT_EQ(caller.firstName, "SysOp");
  EXPECT_EQ(door.bbsSoftwareName, "Local");
  EXPECT_EQ(caller.logonTime, "12:00");
  // Minutes since midnight: 12:00 is 12 * 60 = 720.
  EXPECT_EQ(caller.logonMinute, 720);
  EXPECT_EQ(caller.lastCallDate, "061594");
  EXPECT_EQ(door.connectSpeed, "LOCAL");
  EXPECT_EQ(door.dropFormat, NoDropFile);
  EXPECT_FALSE(ConfigFileOpen());
  EXPECT_NE(ScreenRow(24).find("(LOCAL) SysOp"), std::string::npos);
  // ScreenRow gives a zero-based string, so index 70 is screen column 71, where the status line
  // shows the minutes left.
  EXPECT_EQ(ScreenRow(25).substr(70, 3), "999");
  EXPECT_EQ(door.minutesLeft, 999);

  // Cleared first, so that the -1 below can come from nothing but ProbeAnsi, which in local mode
  // turns ANSI on without a line to ask.
  door.ansiOn = 0;
  ProbeAnsi();
  EXPECT_EQ(door.ansiOn, -1);
  EXPECT_EQ(fake.line->opens, 0);
  EXPECT_FALSE(CarrierHandlerArmed());
}

// LOCAL and FD count in either case and at any place, but not as part of a path or of a longer
// word. In "fdx fd" the search must go on past the near miss to find the real word.
TEST_F(StartupTest, LocalAndFdCountOnlyAsWholeWords) {
  std::filesystem::create_directories(dir.path() / "local");
  std::filesystem::create_directories(dir.path() / "fdoors");
  WriteConfig("local/dvquest.cfg");  // drop-file paths are the door directory's
  WriteConfig("fdoors/dvquest.cfg");
  WriteConfig("dvquest.cfg");
  struct {
    const char* commandLine;
    bool local, fossil;
  } cases[] = {
      {"dvquest.cfg local", true, false},  {"  LOCAL", true, false},
      {"local/dvquest.cfg", false, false}, {"fdoors/dvquest.cfg", false, false},
      {"dvquest.cfg fd", false, true},     {"dvquest.cfg FDX LOCALE", false, false},
      {"dvquest.cfg fdx fd", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StartAgain(c.commandLine), -1) << c.commandLine;
    EXPECT_EQ(door.localMode, c.local ? 1 : 0) << c.commandLine;
    EXPECT_EQ(caller.userName, c.local ? "SysOp" : "JOHN SMITH") << c.commandLine;
    EXPECT_EQ(fake.line->opens, c.local ? 0 : 1) << c.commandLine;
    EXPECT_EQ(door.useFossil, c.fossil ? 1 : 0) << c.commandLine;
    // The carrier handler is armed exactly when a line was opened; a local start has no carrier to
    // watch.
    EXPECT_EQ(CarrierHandlerArmed(), !c.local) << c.commandLine;
  }
}

// The number counts only after a slash, and macros are expanded before it is read: "/%IRQ%"
// becomes "/7" and gives 7, while "%IRQ%" alone becomes a bare 7 and gives 0. LOCAL spares these
// cases a configuration file.
TEST_F(StartupTest, IrqFromTheCommandLineOrTheEnvironment) {
  fake.env["IRQ"] = "7";
  struct {
    const char* commandLine;
    int16_t irq;
  } cases[] = {{"LOCAL /5", 5}, {"LOCAL /%IRQ%", 7}, {"LOCAL /x", 0}, {"LOCAL %IRQ%", 0}};
  for (const auto& c : cases) {
    // Without this the 7 from the second case could still stand in the record when the third
    // expects 0.
    ResetAllRecords();
    fake.commandLine = c.commandLine;
    EXPECT_EQ(Start(), -1);
    EXPECT_EQ(door.irqOverride, c.irq) << c.commandLine;
  }
}

TEST_F(StartupTest, RemoteStartReadsTheConfigurationAndOpensTheLine) {
  // The upper-cased command line must still find the file as it is written.
  dir.Write("Node1/DORINFO2.DEF", Dorinfo("COM2"));
  // Blanks surround the BBS name and the first name to show that both are trimmed, and the
  // drop-file name is in lower case although the file on disk is not.
  dir.Write("Node1/dvquest.cfg",
            "%PCBDRIVE%\\%PCBDIR%\\dorinfo2.def\r\n Wildcat! \r\n Joe \r\nSysop\r\nyes\r\n");
  fake.env["PCBDRIVE"] = "C:";
  fake.env["PCBDIR"] = "Node1";
  // Maps the DOS drive C: to the test's directory, so C:\Node1\DORINFO2.DEF is found below it.
  fake.env["DOOR_DRIVE_C"] = dir.path().string();
  fake.commandLine = (dir.path() / "Node1" / "dvquest.cfg").string();
  EXPECT_EQ(Start(), -1);
  EXPECT_EQ(door.dropFilePath, "C:\\Node1\\DORINFO2.DEF");  // macros after upper-casing
  EXPECT_EQ(door.bbsSoftwareName, "Wildcat!");
  EXPECT_EQ(door.sysopName, "Joe Sysop");
  EXPECT_EQ(caller.userName, "JOHN SMITH");
  EXPECT_EQ(door.localMode, 0);
  EXPECT_EQ(fake.line->opens, 1);
  EXPECT_EQ(fake.line->lastPort, 2);
  EXPECT_FALSE(fake.line->lastFossil);
  EXPECT_TRUE(CarrierHandlerArmed());
  EXPECT_EQ(door.minutesLeft, 45);
  EXPECT_NE(ScreenRow(24).find("(2400) JOHN SMITH"), std::string::npos);

  // Start-up leaves the configuration open just behind its fourth line, because the game goes on
  // reading from there.
  std::string line;
  ASSERT_TRUE(ConfigFileOpen());
  EXPECT_TRUE(ReadConfigLine(line));
  EXPECT_EQ(line, "yes");  // the game's own line, left for the game
  EXPECT_FALSE(ReadConfigLine(line));
}

// Unlike LOCAL on the command line, the COM0 mark is known only after the configuration and drop
// file are read, so the configuration is open here although no line is.
TEST_F(StartupTest, DropFileSayingLocalOpensNoLine) {
  dir.Write("DORINFO2.DEF", Dorinfo("COM0"));
  WriteConfig("dvquest.cfg");
  fake.commandLine = "dvquest.cfg";
  EXPECT_EQ(Start(), -1);
  EXPECT_EQ(door.localMode, 1);
  EXPECT_TRUE(ConfigFileOpen());
  EXPECT_EQ(fake.line->opens, 0);
  EXPECT_FALSE(CarrierHandlerArmed());
}

// Forty nines fit no integer type, so the value has to be held at 32767, the largest int16_t. A
// conversion that fell back to 0 would make CheckTime end the call at once, since it does so below
// 2 minutes.
TEST_F(StartupTest, MinutesLeftTooLongForAnyFieldGiveALongCallNotNone) {
  dir.Write("DORINFO2.DEF", Dorinfo("COM2", std::string(40, '9')));
  WriteConfig("dvquest.cfg");
  fake.commandLine = "dvquest.cfg";
  EXPECT_EQ(Start(), -1);
  EXPECT_EQ(door.minutesLeft, 32767);
  EXPECT_EQ(ExitCodeOf([] { CheckTime(door.lastKeyTime); }), -1);
}

TEST_F(StartupTest, FossilThatDoesNotAnswerIsShownAndStartUpGoesOn) {
  WriteConfig("dvquest.cfg");
  fake.commandLine = "dvquest.cfg FD";
  fake.line->usable = false;
  int64_t before = fake.clock_.NowMs();
  EXPECT_EQ(Start(), -1);
  EXPECT_TRUE(fake.line->lastFossil);
  // The notice has 30 characters; centred on 80 columns it starts at column 25, which is index 24.
  EXPECT_EQ(ScreenRow(10).find("Fossil driver not initialized!"), 24u);  // centred
  // The notice stays for a pause of 5 seconds. Pauses are counted in clock ticks and come out a
  // little short, as Pause(2) does with its 36 ticks, hence 4900 and not 5000.
  EXPECT_GE(fake.clock_.NowMs() - before, 4900);
  EXPECT_TRUE(CarrierHandlerArmed());
}

// FD against a drop file's local mark: the caller's line is opened, the status
// line shows a speed as for any remote call, the mark goes back as it came; LOCAL
// on the command line still plays at the console.
TEST_F(StartupTest, FdMakesALocalMarkACallOnTheLine) {
  dir.Write("DORINFO2.DEF", Dorinfo("COM0"));
  dir.Write("DOOR.SYS", "COM0:\r\n0\r\n8\r\n2\r\n19200\r\nY\r\nN\r\nY\r\nY\r\nJOHN SMITH\r\n");
  struct {
    const char* dropFile;
    const char* status;
  } cases[] = {{"dorinfo2.def", "(38400) JOHN SMITH"}, {"door.sys", "(19200) JOHN SMITH"}};
  // With FD, the DORINFO start shows 38400 and not the 2400 its file holds; the DOOR.SYS start
  // shows the file's own speed.
  for (const auto& c : cases) {
    WriteConfig("dvquest.cfg", c.dropFile);
    EXPECT_EQ(StartAgain("dvquest.cfg FD"), -1) << c.dropFile;
    EXPECT_EQ(door.localMode, 0) << c.dropFile;
    EXPECT_EQ(fake.line->opens, 1) << c.dropFile;
    EXPECT_TRUE(fake.line->lastFossil);
    EXPECT_NE(ScreenRow(24).find(c.status), std::string::npos) << ScreenRow(24);
  }
  // The records still describe the last case, door.sys, so WriteDropFile rewrites DOOR.SYS. Its
  // first line must still say COM0: although the call ran on the opened line.
  door.minutesLeft = 40;
  ASSERT_TRUE(WriteDropFile());
  EXPECT_EQ(dir.Read("DOOR.SYS").substr(0, 7), "COM0:\r\n");
  // LOCAL wins when both words are given, so the start is local and opens nothing.
  WriteConfig("dvquest.cfg", "dorinfo2.def");
  EXPECT_EQ(StartAgain("dvquest.cfg FD LOCAL"), -1);
  EXPECT_EQ(door.localMode, 1);
  EXPECT_EQ(fake.line->opens, 0);
}

// A command line of blanks counts as empty. The message appears on the local screen alone: no line
// has been opened yet, so nothing can be sent to a caller.
TEST_F(StartupTest, MissingConfigurationNameShowsTheErrorScreen) {
  fake.commandLine = "   ";
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(ScreenRow(20).substr(19, 41), "No Configuration file has been specified!");
  EXPECT_EQ(ScreenRow(8).substr(19, 6), "ERROR!");
  // 207 is 128 for blinking, 4 * 16 = 64 for a red background and 15 for bright white text.
  EXPECT_EQ(fake.console_.screen().At(8, 20).attr, 207);
  EXPECT_GE(fake.console_.screen().Bells(), 1u);
  // A missing name has its own message and is not logged as a run-time error, unlike the failures
  // in the next test.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "LINTEL.ERR"));
  EXPECT_EQ(fake.line->opens, 0);
  EXPECT_EQ(fake.line->sent, "");
}

TEST_F(StartupTest, UnreadableConfigurationGoesToTheErrorReport) {
  // One line short of the four that start-up reads, so the read of the sysop's last name runs past
  // the end.
  dir.Write("short.cfg", "dorinfo2.def\r\nWildcat!\r\nJoe\r\n");
  // Not files to read: a device without end, a FIFO nobody writes, a mebibyte and more.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.cfg").c_str(), 0600), 0);
  // The four lines start-up needs are all valid; it is the size, just over 1 << 20 bytes, that
  // makes the start fail with error 7.
  dir.Write("huge.cfg", "dorinfo2.def\r\nWildcat!\r\nJoe\r\nSysop\r\n" + std::string(1 << 20, 'x'));
  struct {
    const char* commandLine;
    const char* message;
    const char* logged;
  } cases[] = {{"nosuch.cfg", "File not found", "Lintel: ERROR #  53  in Line 0  ON"},
               {"short.cfg", "Input Past End", "Lintel: ERROR #  62  in Line 0  ON"},
               {"/dev/zero", "File not found", "Lintel: ERROR #  53  in Line 0  ON"},
               {"fifo.cfg", "File not found", "Lintel: ERROR #  53  in Line 0  ON"},
               {"huge.cfg", "Out of Memory", "Lintel: ERROR #  7  in Line 0  ON"}};
  // The FIFO and /dev/zero must be refused before a plain read: opening a FIFO that has no writer
  // blocks, and the device never reaches an end, so either would hang the run.
  for (const auto& c : cases) {
    // The comparison below starts at the first byte of the report, so an entry left from the
    // previous case could be the one compared.
    std::filesystem::remove(dir.path() / "LINTEL.ERR");
    fake.commandLine = c.commandLine;
    EXPECT_EQ(Start(), 0) << c.commandLine;
    EXPECT_EQ(ScreenRow(20).substr(19, std::string(c.message).size()), c.message);
    EXPECT_EQ(dir.Read("LINTEL.ERR").substr(0, std::string(c.logged).size()), c.logged);
    EXPECT_EQ(fake.line->opens, 0);
  }
}

// No dvquest.cfg is written here, yet the message is not "File not found": the DOS version is
// checked before the configuration is opened.
TEST_F(StartupTest, OldDosEndsWithoutADropFile) {
  fake.dosMajor = 2;
  fake.commandLine = "dvquest.cfg";
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(ScreenRow(20).substr(19, 27), "Error writing System File!!");
  EXPECT_GE(fake.console_.screen().Bells(), 3u);  // two for the DOS message, one here
  EXPECT_EQ(fake.line->opens, 0);
}

// Each way start-up fails tells the sysop once, in a line that says what failed
// and where; a start that works tells nothing.
TEST_F(StartupTest, EveryStartUpFailureIsToldToTheSysopInOneLine) {
  // The three configurations reach different depths: good.cfg starts, odd.cfg names a file of no
  // known format, and nodrop.cfg names a known format whose file is absent. The last is reported
  // at location 30, a missing configuration at location 0.
  WriteConfig("good.cfg");
  WriteConfig("odd.cfg", "whatever.txt");
  WriteConfig("nodrop.cfg", "door.sys");
  const struct {
    const char* commandLine;
    int16_t dosMajor;
    bool lineUsable;
    std::vector<const char*> told;  // in the one line; none when empty
  } cases[] = {
      {"good.cfg", 6, true, {}},
      {"", 6, true, {"no configuration file has been specified", "dvquest CONFIG FD"}},
      {"nosuch.cfg",
       6,
       true,
       {"error 53 (File not found) at location 0: ", "NOSUCH.CFG", "LINTEL.ERR"}},
      {"odd.cfg", 6, true, {"WHATEVER.TXT, is none of the known formats", "TRIBBS.SYS,", "DOOR32.SYS"}},
      {"nodrop.cfg", 6, true, {"error 53 (File not found) at location 30: no drop file DOOR.SYS"}},
      {"good.cfg", 2, true, {"DOS 2.22; this program requires DOS 3.x"}},
      {"good.cfg FD", 6, false, {"FD: standard input or output is closed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    ResetAllRecords();
    fake.toldSysop.clear();
    fake.commandLine = c.commandLine;
    fake.dosMajor = c.dosMajor;
    // Set for each case because the line is not replaced in this loop; the FD case needs it
    // unusable.
    fake.line->usable = c.lineUsable;
    Start();
    // This must be an ASSERT: the loop below indexes toldSysop[0], which does not exist if nothing
    // was told. For the case that expects nothing, `told` is empty and the loop does not run.
    ASSERT_EQ(fake.toldSysop.size(), c.told.empty() ? 0u : 1u);
    for (const char* part : c.told)
      EXPECT_NE(fake.toldSysop[0].find(part), std::string::npos) << fake.toldSysop[0];
  }
}

// The warning depends on two things together: the terminal is Untrusted and the call does not use
// FD. Changing either one, as the last four cases do, silences it, and the start goes on in all
// six.
TEST_F(StartupTest, ALocalOrSerialCallAtATerminalThatMayBeTheCallersIsToldOnce) {
  dir.Write("DORINFO1.DEF", Dorinfo("COM0"));
  WriteConfig("local.cfg", "dorinfo1.def");
  WriteConfig("serial.cfg");
  struct {
    const char* commandLine;
    DoorTerminal terminal;
    bool told;
  } cases[] = {
      {"local.cfg", DoorTerminal::Untrusted, true},
      {"serial.cfg", DoorTerminal::Untrusted, true},
      {"serial.cfg FD", DoorTerminal::Untrusted, false},
      {"local.cfg", DoorTerminal::Sysops, false},
      {"local.cfg", DoorTerminal::None, false},
      {"serial.cfg", DoorTerminal::CallersLine, false},
  };
  for (const auto& c : cases) {
    // The terminal's number is part of the trace because local.cfg appears with three different
    // terminals.
    SCOPED_TRACE(c.commandLine + std::string(" ") + std::to_string(static_cast<int>(c.terminal)));
    fake.terminal = c.terminal;
    fake.toldSysop.clear();
    EXPECT_EQ(StartAgain(c.commandLine), -1);
    ASSERT_EQ(fake.toldSysop.size(), c.told ? 1u : 0u);
    if (!c.told) continue;
    const std::string& told = fake.toldSysop[0];
    for (const char* part : {"the door's terminal is no console and may be the caller's",
                             "add FD to the command line if the BBS hands the caller over on "
                             "standard input/output",
                             "DVQUEST_SYSOP_TERMINAL=1"})
      EXPECT_NE(told.find(part), std::string::npos) << told;
  }
}

TEST_F(StartupTest, ProbePauseEndsOnceTheWholeCursorReportIsIn) {
  // The full pause is measured on the fake clock, not written as a number, so the cases below can
  // demand an exact match in milliseconds.
  int64_t before = fake.clock_.NowMs();
  Pause(2);
  const int64_t kPause = fake.clock_.NowMs() - before;  // 36 ticks
  struct Case {
    const char* answer;  // "" for none
    int64_t atMs, pausedMs;
    int16_t ansiOn;
  } cases[] = {
      {"\x1b[12;1R", 300, 300, -1},  // on at once, not two seconds later
      {"\x1b[12;1R", 1900, 1900, -1},
      {"x[y", 300, kPause, -1},  // any bracket still counts, but is no report
      {"xyz", 300, kPause, 0},   // no bracket: as the drop file set it
      {"", 0, kPause, 0},        // no answer: the whole pause
  };
  // The probe needs just an open line, so each case opens port 1 directly and skips DoorStartup.
  // The reset also returns ansiOn to its starting value, without which the -1 of an earlier case
  // would hide a wrong result.
  for (const Case& c : cases) {
    ResetAllRecords();
    ClosePort();
    fake.line = std::make_shared<FakeLineState>();
    door.commPort = 1;
    OpenCallerLine();
    if (*c.answer != 0) fake.Type(c.answer, c.atMs);
    int64_t start = fake.clock_.NowMs();
    ProbeAnsi();
    EXPECT_EQ(fake.clock_.NowMs() - start, c.pausedMs) << c.answer;
    EXPECT_EQ(door.ansiOn, c.ansiOn) << c.answer;
    EXPECT_TRUE(fake.line->incoming.empty()) << c.answer;  // the answer was taken
  }

  // A key typed after the report is the caller's, no longer part of the pause.
  fake.Type("\x1b[12;1R", 300);
  // At 800 ms the key still falls within the two seconds, but the report complete at 300 ms has
  // already ended the probe, so the key stays queued for the door.
  fake.Type("y", 800);
  ProbeAnsi();
  ASSERT_EQ(fake.line->incoming.size(), 1u);
  EXPECT_EQ(fake.line->incoming.front().bytes, "y");
}

TEST_F(StartupTest, TheCallersFirstScreenStartsClean) {
  // `clear` sets the colours and erases the screen; `probe` is a blank followed by ESC[6n, the
  // ANSI request for the cursor position, which a terminal answers with ESC[row;columnR.
  const std::string E = "\x1b", clear = E + "[1;37;40m" + E + "[2J", probe = " " + E + "[6n";
  dir.Write(
      "SFDOORS.DAT",
      "17\r\nJOHN SMITH\r\nSECRET\r\nJOHN\r\n2400\r\n2\r\n45\r\n1024\r\nC:\\SF\\\r\nTRUE\r\n");
  struct Case {
    const char *dropFile, *port;
    bool answers;
    std::string sent;
    char markBefore, markAfter;  // the ANSI mark of the status line
  } cases[] = {
      // The form feed leaves before the probe; once ANSI is known, the ANSI clear.
      {"dorinfo2.def", "COM2", true, "\f" + probe + clear, 'A', 'G'},
      {"dorinfo2.def", "COM2", false, "\f" + probe, 'A', 'A'},
      {"sfdoors.dat", "", true, clear + probe, 'G', 'G'},  // the drop file said ANSI
      {"dorinfo2.def", "COM0", false, "", 'A', 'G'},       // local: no line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dropFile) + " " + c.port);
    ResetAllRecords();
    ClosePort();
    fake.line = std::make_shared<FakeLineState>();
    // For the sfdoors.dat case the port is empty, which does no harm because the configuration
    // names the other file.
    dir.Write("DORINFO2.DEF", Dorinfo(c.port));
    WriteConfig("dvquest.cfg", c.dropFile);
    fake.commandLine = "dvquest.cfg";
    EXPECT_EQ(Start(), -1);
    EXPECT_EQ(ScreenRow(25)[0], c.markBefore);
    // Typed after the start, so the answer arrives 100 ms into the probe and not during start-up.
    if (c.answers) fake.Type("\x1b[24;1R", 100);
    ProbeAnsi();
    // Nothing is taken from the line between Start and here, so the string holds the output of
    // both and proves its order: the clear first, then the probe, then a second clear if ANSI was
    // found just now.
    EXPECT_EQ(TakeSent(), c.sent);
    EXPECT_EQ(ScreenRow(25)[0], c.markAfter);
  }
}

TEST_F(StartupTest, ProbeAnsiLeavesNoTailOfASlowAnswerForTheCaller) {
  door.commPort = 1;
  OpenCallerLine();
  fake.line->byteGapMs = 250;  // the last bytes arrive after the pause
  // The answer has eight bytes, so its last follows the first by 7 * 250 = 1750 ms. Begun at 500
  // ms it ends near 2250, after the pause of just under 2 seconds. The bracket arrives in time to
  // turn ANSI on, but the tail must still be waited for and dropped, or the caller's first input
  // would begin with it.
  fake.Type("\x1b[24;80R", 500);
  fake.line->byteGapMs = 0;
  fake.Type("y", 3000);  // the caller's first key
  ProbeAnsi();
  EXPECT_EQ(door.ansiOn, -1);
  ASSERT_FALSE(fake.line->incoming.empty());
  EXPECT_EQ(fake.line->incoming.front().bytes, "y");
}

TEST_F(StartupTest, BigBannerDrawsTheFontsDotsOrThePlainText) {
  int16_t attribute = 0;
  // The foreground runs to 31, where 16 and up means blinking: 31 is 15 plus blink, so the result
  // is 15 + 4 * 16 + 128 = 207. Without blink, 7 on 1 is 7 + 16 = 0x17.
  MakeAttribute(31, 4, attribute);
  EXPECT_EQ(attribute, 207);
  MakeAttribute(7, 1, attribute);
  EXPECT_EQ(attribute, 0x17);

  BigBanner("Hi", "", 3, 5, 0x1E);  // no font: the text itself
  EXPECT_EQ(ScreenRow(3).substr(4, 2), "Hi");
  EXPECT_EQ(fake.console_.screen().At(3, 5).attr, 0x1E);

  std::unique_ptr<Font8x8> font = ReadPcFont(kVgaFont);
  // The attribute and plain-text checks above have already run by now, so a machine without the
  // font loses the glyph checks alone.
  if (font == nullptr) GTEST_SKIP() << kVgaFont << " is not installed";
  // The platform gets a bare pointer while `font` keeps ownership, so `font` has to live until the
  // last banner is drawn.
  fake.font = font.get();
  fake.console_.screen().Clear();
  BigBanner("E", "#", 2, 70, 0x4F);
  const char* const e[8] = {"####### ", " ##   # ", " ## #   ", " ####   ",
                            " ## #   ", " ##   # ", "####### ", "        "};
  // One font dot becomes one character cell: the eight dot rows fill screen rows 2 to 9, the eight
  // dot columns fill columns 70 to 77.
  for (int y = 0; y < 8; ++y) EXPECT_EQ(ScreenRow(2 + y).substr(69, 8), e[y]) << y;
  EXPECT_EQ(fake.console_.screen().At(2, 70).attr, 0x4F);

  // Empty text must draw nothing. Row 12 is therefore still blank for the next banner, and the
  // block found there can only be its own.
  BigBanner("", "#", 12, 1, 0x4F);
  EXPECT_EQ(ScreenRow(12), std::string(80, ' '));
  BigBanner("\x18", "", 12, 1, 0x4F);  // an empty fill draws full blocks
  EXPECT_EQ(fake.console_.screen().At(12, 4).ch, 219);
}

TEST_F(StartupTest, OneConfigurationServesEveryNodeThroughTheDropFileOption) {
  // Line 1 names a file that is not there: the option stands in for it. A path
  // holding LOCAL, FD or a slash before a digit switches nothing.
  WriteConfig("dvquest.cfg", "NOWHERE.SYS");
  // The second file differs in case from its command line, so the option's path must be matched
  // without regard to case.
  dir.Write("local/fd/2/DORINFO1.DEF", Dorinfo("COM1"));
  dir.Write("local/fd/3/dorinfo1.def", Dorinfo("COM3"));
  struct {
    const char* commandLine;
    int16_t port;
  } cases[] = {
      {"dvquest.cfg --dropfile=local/fd/2/DORINFO1.DEF", 1},
      {"--dropfile LOCAL/FD/3/DORINFO1.DEF dvquest.cfg", 3},
  };
  // Both spellings of the option are covered, with "=" and as a separate word, after and before
  // the configuration's name. The port tells which drop file was read, 1 or 3, while the sysop's
  // name shows that the rest of the configuration still counts.
  for (const auto& c : cases) {
    EXPECT_EQ(StartAgain(c.commandLine), -1) << c.commandLine;
    EXPECT_EQ(door.localMode, 0) << c.commandLine;
    EXPECT_EQ(door.useFossil, 0) << c.commandLine;
    // Taken as the IRQ switch, the "/2" or "/3" inside the path would give 2 or 3 here.
    EXPECT_EQ(door.irqOverride, 0) << c.commandLine;
    EXPECT_EQ(fake.line->lastPort, c.port) << c.commandLine;
    EXPECT_EQ(door.sysopName, "Joe Sysop");
    EXPECT_EQ(caller.userName, "JOHN SMITH");
  }
}

// The drop file is judged before the line is opened, so the sysop sees the reason on the local
// screen and the caller is sent nothing.
TEST_F(StartupTest, Door32CommTypeTheDoorDoesNotKnowEndsTheStart) {
  WriteConfig("dvquest.cfg", "door32.sys");
  dir.Write("door32.sys", "3\r\n5\r\n38400\r\n");
  fake.commandLine = "dvquest.cfg";
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(ScreenRow(8).substr(19, 6), "ERROR!");
  EXPECT_NE(ScreenRow(20).find("DOOR32.SYS line 1: comm type 3 is none the door knows."),
            std::string::npos);
  EXPECT_EQ(fake.line->opens, 0);
  EXPECT_EQ(fake.line->sent, "");
}

// A BBSDEV.DRP in the door's directory, the reference's example with changes.
std::string Bbsdev(std::initializer_list<std::pair<size_t, std::string>> changes = {}) {
  std::vector<std::string> lines = {
      "1.0", "socket", "5",     "Example User",    "42",    "80",    "25",      "Y", "N", "1.332",
      "",    "UTF-8",  "de-DE", "Synchronet 3.21", "Board", "Sysop", "cosysop", "3", "Y"};
  // `n` counts from 1, as the door's messages number the lines: {19, "N"} replaces lines[18]. It
  // has to stay within 1 to 19, since the index is not checked.
  for (const auto& [n, text] : changes) lines[n - 1] = text;
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

TEST_F(StartupTest, BbsdevDrpFromTheEnvironmentWinsOverLineOneAndTheOption) {
  WriteConfig("dvquest.cfg");  // line 1 names DORINFO2.DEF
  dir.Write("node3/bbsdev.drp", Bbsdev({{19, "N"}}));
  fake.env["BBSDEV_DRP"] = (dir.path() / "node3/bbsdev.drp").string();
  fake.commandLine = "dvquest.cfg --dropfile=DORINFO2.DEF";
  EXPECT_EQ(Start(), -1);
  EXPECT_EQ(door.dropFormat, BbsdevDrp);
  EXPECT_EQ(door.dropFilePath, fake.env["BBSDEV_DRP"]);  // exactly as the BBS named it
  EXPECT_EQ(caller.userName, "Example User");
  EXPECT_EQ(door.minutesLeft, 9999);     // no deadline: the most the status line shows
  EXPECT_EQ(fake.leftLocalTerminal, 1);  // line 19 says no local display
  EXPECT_EQ(fake.line->opens, 1);
  EXPECT_NE(ScreenRow(25).find("Sec=cosysop"), std::string::npos);
  EXPECT_NE(ScreenRow(19).find("BBSDEV_DRP names the drop file (in place of line 1 and "
                               "--dropfile)"),
            std::string::npos);
  EXPECT_NE(ScreenRow(20).find("UTF-8, language de-DE"), std::string::npos);
  EXPECT_NE(ScreenRow(21).find("Access level cosysop, node 3, no local display"),
            std::string::npos);
  EXPECT_EQ(door.lineCharset, LineCharset::Utf8);
  EXPECT_EQ(TakeSent().find("BBSDEV"), std::string::npos);  // the sysop's alone
}

TEST_F(StartupTest, ABbsdevDrpThatBreaksARuleStopsTheStartNamingTheLine) {
  WriteConfig("dvquest.cfg", "bbsdev.drp");
  // As a number this is 80, which is wide enough; it is the leading zero that breaks the rule. A
  // well-written width that is too small, such as 79, gets past this check and fails on the screen
  // size instead.
  dir.Write("bbsdev.drp", Bbsdev({{6, "080"}}));
  fake.commandLine = "dvquest.cfg";
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(ScreenRow(8).substr(19, 6), "ERROR!");
  EXPECT_NE(ScreenRow(20).find("BBSDEV.DRP line 6: must be the screen's width in columns"),
            std::string::npos);
  ASSERT_EQ(fake.toldSysop.size(), 1u);
  EXPECT_NE(fake.toldSysop[0].find("cannot start: BBSDEV.DRP line 6: "), std::string::npos);
  EXPECT_EQ(fake.line->opens, 0);
  EXPECT_EQ(fake.line->sent, "");
}

TEST_F(StartupTest, AScreenSmallerThanTheDoorsIsToldAndTheCallEnds) {
  WriteConfig("dvquest.cfg", "BBSDEV.DRP");
  const struct {
    const char* columns;
    const char* rows;
    int exitCode;
  } cases[] = {{"79", "25", 0}, {"80", "23", 0}, {"80", "24", -1}, {"132", "60", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    dir.Write("BBSDEV.DRP", Bbsdev({{6, c.columns}, {7, c.rows}, {12, "IBM437"}}));
    EXPECT_EQ(StartAgain("dvquest.cfg"), c.exitCode);
    const std::string told = "needs a screen of at least 80 columns and 24 rows; yours is " +
                             std::string(c.columns) + " x " + c.rows + ".";
    // One check covers both outcomes: the sentence must be sent when the start ends and must be
    // absent when it goes on.
    EXPECT_EQ(fake.line->sent.find(told) != std::string::npos, c.exitCode == 0) << fake.line->sent;
    // Here the caller has to be told, so the line is opened first and closed once after the
    // message. A drop file that breaks a rule stops the start before the line is opened at all.
    EXPECT_EQ(fake.line->closes, c.exitCode == 0 ? 1 : 0);
  }
}

}  // namespace
