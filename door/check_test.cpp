/*
 * Each test writes small drop files into a test directory, runs the check on them and compares the
 * report's exit code and parts of its text. The fixture supplies a configuration and clears the
 * program's global state before each check, so one test can run many checks in a row. Listings of
 * the directory taken before and after show that a check changed nothing. The larger tests are
 * tables, where a row holds the input and the words the report must contain.
 */
#include "door/check.h"

#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "dropfiles/drop_file_test_support.h"
#include "records/config_file.h"
#include "records/door_state.h"
#include "tests/test_support.h"

namespace {

const char* const kDoorSys =
    "COM1:\r\n19200\r\n8\r\n2\r\n19200\r\nY\r\nN\r\nY\r\nY\r\nJOHN SMITH\r\nSpringfield\r\n"
    "555-1234\r\n555-5678\r\nsecret\r\n100\r\n12\r\n12-31-93\r\n3600\r\n60\r\nGR\r\n";

class CheckTest : public DoorTest {
 protected:
  CheckTest() { dir.Write("DVQUEST.CFG", "NOWHERE.SYS\r\nTestBBS\r\nSam\r\nSysop\r\n"); }
  // A check as a fresh program makes it.
  CheckReport Check(const std::string& commandLine) {
    // Records and the open configuration outlive a call of RunCheck. Without these two resets the
    // second check in a test would start from what the first one read.
    ResetAllRecords();
    CloseConfigFile();
    fake.commandLine = commandLine;
    return RunCheck();
  }
  // Every file of the door's directory with its bytes, to see that none changed.
  std::string Listing() const {
    // Paths are kept next to the bytes, so a created, removed, renamed or altered file makes two
    // listings differ. Directories themselves are left out, so a new empty one would not show.
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      if (entry.is_regular_file())
        all += entry.path().string() + "\n" + dir.Read(entry.path()) + "\n";
    return all;
  }
};

bool Has(const CheckReport& report, const std::string& text) {
  return report.text.find(text) != std::string::npos;
}

TEST_F(CheckTest, AGoodDoorSysSaysWhatTheStartWouldDoAndChangesNothing) {
  dir.Write("node1/door.sys", kDoorSys);
  const std::string before = Listing();
  CheckReport report = Check("DVQUEST.CFG --dropfile=node1/door.sys FD");
  EXPECT_EQ(report.exitCode, 0) << report.text;
  // Most entries end in a newline and so pin the end of their line. The connection entry has none,
  // which leaves the rest of that line free.
  for (const char* line : {"Drop file: node1/door.sys (from --dropfile, in place of line 1)\n",
                           "Format: DOOR.SYS, because the name ends in DOOR.SYS.\n",
                           "Line ends: CR LF, kept when the file is written back.\n",
                           "Call: remote, because line 1 (the COM port) is \"COM1:\".\n",
                           "Connection: standard input/output", "Caller: JOHN SMITH\n",
                           "Minutes left: 60\n", "Node: 2\n", "Writes back: node1/door.sys.\n",
                           "is writable.\n", "Result: a call would work.\n"})
    EXPECT_TRUE(Has(report, line)) << line << "\n" << report.text;
  EXPECT_FALSE(Has(report, "WARNING"));
  EXPECT_EQ(Listing(), before);
  // The call is reported as remote, yet the check must get there without opening the line even
  // once.
  EXPECT_EQ(fake.line->opens, 0);
}

TEST_F(CheckTest, EveryCaseThatLeavesACallerSilentIsAWarningWithItsFix) {
  struct Case {
    const char* name;
    // A null pointer means no file is written, for the missing drop file. An empty string still
    // creates one, so DOOR.TXT fails by its name and not by its absence.
    const char* bytes;
    const char* warning;
    const char* fix;
    // Only the last row sets this; the others take the sysop's own terminal, where a local call
    // can be seen.
    DoorTerminal terminal = DoorTerminal::Sysops;
  } cases[] = {
      {"DOOR.SYS", "COM1\r\n38400\r\n", "A local call is right only for the sysop",
       "Add FD to the command line when the BBS hands the caller over on standard "
       "input/output (WWIV writes the port without its colon)"},
      {"CALLINFO.BBS", "JOHN SMITH\r\n3\r\n", "A local call is right only for the sysop",
       "a serial line needs the caller's port on line 29"},
      {"DOOR32.SYS", "2\r\n-1\r\n38400\r\n", "In this check, handle -1 is not a descriptor",
       "open under that number"},
      {"DOOR32.SYS", "3\r\n5\r\n", "Comm type 3 is none the door knows", "0 local, 1 serial"},
      {"DOOR32.SYS", "2\r\n900\r\n38400\r\nENiGMA-BBS\r\n", "In this check, handle 900 is not open",
       "Have ENiGMA 1/2 write DOOR.SYS (io: stdio) and add FD"},
      {"DOOR.TXT", "", "No drop-file format fits that name", "DOOR32.SYS, DOOR.SYS"},
      {"GONE/DOOR32.SYS", nullptr, "The drop file is not there", "check the path"},
      // A local call at a pty: the door shows nothing there.
      {"DOOR32.SYS", "0\r\n0\r\n0\r\nMystic\r\n1\r\nSysop\r\n",
       "At this terminal the door would show nothing: it is no console",
       "FD as above when the terminal is the caller's", DoorTerminal::Untrusted},
  };
  for (const Case& c : cases) {
    fake.terminal = c.terminal;
    if (c.bytes != nullptr) dir.Write(c.name, c.bytes);
    // Taken after the row's own drop file is written, so a difference can come only from the
    // check.
    const std::string before = Listing();
    CheckReport report = Check(std::string("DVQUEST.CFG --dropfile ") + c.name);
    SCOPED_TRACE(report.text);
    EXPECT_EQ(report.exitCode, 1);
    EXPECT_TRUE(Has(report, std::string("WARNING: ") + c.warning));
    // The fix is searched for from this point on, so words that also occur in the warning above
    // cannot satisfy it.
    size_t fix = report.text.find("  Fix: ");
    ASSERT_NE(fix, std::string::npos);
    EXPECT_NE(report.text.find(c.fix, fix), std::string::npos);
    EXPECT_TRUE(Has(report, "Result: a call would not work"));
    EXPECT_EQ(Listing(), before);  // no LINTEL.ERR either
  }
}

TEST_F(CheckTest, Door32NamesTheInheritedHandleAndWritesNothingBack) {
  // A real socket pair gives the drop file a handle that is open and is a socket. Being AF_UNIX it
  // is no TCP connection, which is why the report must choose telnet.
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  dir.Write("door32.sys", "2\n" + std::to_string(pair[0]) +
                              "\n38400\nMystic\n7\nJohn Smith\nJohnny\n20\n45\n1\n3\n");
  CheckReport report = Check("DVQUEST.CFG --dropfile=door32.sys");
  EXPECT_EQ(report.exitCode, 0) << report.text;
  EXPECT_TRUE(Has(report, "Line ends: LF.\n"));
  EXPECT_TRUE(Has(report, "Call: remote, because line 1 (the comm type) is \"2\".\n"));
  EXPECT_TRUE(Has(report, "Connection: a socket on the inherited handle " +
                              std::to_string(pair[0]) +
                              ", spoken to in telnet, because it is no loopback TCP "
                              "connection.\n"));
  EXPECT_TRUE(Has(report, "Node: 3\n"));
  EXPECT_TRUE(Has(report, "Writes back: nothing (the file is only read).\n"));
  ::close(pair[0]);
  ::close(pair[1]);

  // Replaces the first file under the same name. Comm type 0 makes the call local, and the exit
  // code must then be 1 although the format is recognised.
  dir.Write("door32.sys", "0\n0\n0\nMystic\n1\nSysop\n");
  report = Check("DVQUEST.CFG --dropfile=door32.sys");
  EXPECT_EQ(report.exitCode, 1) << report.text;
  EXPECT_TRUE(Has(report,
                  "Call: local, because line 1 (the comm type) is \"0\". The door opens "
                  "no line.\n"));
}

TEST_F(CheckTest, ControlBytesFromTheDropFileNeverReachTheSysopsTerminal) {
  // The literal is split after \x9b because a hex escape takes in every hex digit that follows;
  // joined, the 1 of "1m" would become part of the escape.
  dir.Write("door32.sys",
            "0\n0\n0\nBBS\n1\nEvil\x1b[2J\x9b"
            "1m\n");
  CheckReport report = Check("DVQUEST.CFG --dropfile=door32.sys");
  // ESC is a blank already, as the door keeps the name; 155 is shown escaped.
  EXPECT_TRUE(Has(report, "Caller: Evil [2J\\x9B1m\n")) << report.text;
}

TEST_F(CheckTest, AReaderThatEndsTheStartIsAWarningAndLogsNothing) {
  // PCBOARD.SYS too short for its record; one whose speed field is blank.
  struct Case {
    std::string bytes;
    const char* warning;
  } cases[] = {
      {"-1", "the door would end with error 62 (Input Past End)."},
      {std::string(128, ' '), "The door would end here, its local screen showing: nothing."},
  };
  for (const Case& c : cases) {
    dir.Write("PCBOARD.SYS", c.bytes);
    CheckReport report = Check("DVQUEST.CFG --dropfile=PCBOARD.SYS");
    EXPECT_EQ(report.exitCode, 1) << report.text;
    EXPECT_TRUE(Has(report, c.warning)) << report.text;
    // A start that fails this way would append to the error log, so the file must not even exist
    // after the check.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "LINTEL.ERR"));
  }
}

// The verdict agrees with what a start would do: the serial device opened as
// the door opens it, files a start could not read, no minutes left, and what
// the format does not say.
TEST_F(CheckTest, TheVerdictIsTheStartsForDevicesFilesMinutesAndNodes) {
  // The slave side stands in for a serial device that exists and is a terminal. Both ends stay
  // open until the last check, as the device must outlast the loop.
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string pty = ::ttyname(slave);
  // The names on disk are upper case while the command lines below use lower case, so these rows
  // also need the lookup to ignore case. The report gives the name found, such as big/DOOR.SYS.
  dir.Write("node1/DOOR.SYS", kDoorSys);
  dir.Write("icy/DOOR.SYS", SampleWith("DOOR.SYS", {{1, "COM1:"}, {19, "0"}}, 51));
  dir.Write("wwiv/CHAIN.TXT", Sample("CHAIN.TXT"));
  dir.Write("gt/GTUSER.BBS", Sample("GTUSER.BBS"));
  dir.Write("GT.CFG", "gt/gtuser.bbs\r\nBBS\r\nSam\r\nSysop\r\n1\r\n");
  // 2 << 20 is 2097152 bytes, twice the 1 MiB limit and the number the warning must quote.
  dir.Write("big/DOOR.SYS", std::string(2 << 20, 'x'));
  std::filesystem::create_directories(dir.path() / "dir/DOOR.SYS");
  std::filesystem::create_directories(dir.path() / "fifo");
  // Opening a FIFO to read normally blocks until a writer comes. The check must therefore
  // recognise its kind first, or this test would hang.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo/door.sys").c_str(), 0600), 0);
  dir.Write("ui/USERINFO.DAT", "JOHN SMITH\r\n");
  // 18 + 5 + 105 makes 128 bytes, with 14400 at offset 18. The speed is filled in, so the reader
  // gets past the blank-speed ending and on to the missing PCBOARD.DAT.
  dir.Write("pcb/PCBOARD.SYS", std::string(18, ' ') + "14400" + std::string(105, ' '));
  // Running on into "Caller" on the next line proves that no warning stands between the two.
  const std::string onPty = "Connection: COM1, the serial device " + pty + ".\nCaller";
  struct Case {
    const char* device;  // DVQUEST_COM1
    const char* words;
    int exitCode;
    const char* said;
  } cases[] = {
      {pty.c_str(), "--dropfile=node1/door.sys", 0, onPty.c_str()},
      {"/nowhere/ttyS9", "--dropfile=node1/door.sys", 1,
       "WARNING: /nowhere/ttyS9 is not there: the door would end with error 68"},
      {"DVQUEST.CFG", "--dropfile=node1/door.sys", 1, "DVQUEST.CFG is no terminal"},
      {"", "--dropfile=icy/door.sys FD", 1, "WARNING: The caller has no minutes left"},
      {"", "--dropfile=wwiv/chain.txt FD", 0, "Node: 1 (CHAIN.TXT names no node"},
      {"", "--dropfile=big/door.sys FD", 1,
       "WARNING: The drop file is larger than 1 MiB (2097152 bytes) (big/DOOR.SYS)"},
      {"", "--dropfile=dir/door.sys FD", 1, "WARNING: The drop file is a directory, not a file"},
      {"", "--dropfile=fifo/door.sys FD", 1, "WARNING: The drop file is a FIFO, not a regular file"},
      {"", "--dropfile=ui/userinfo.dat FD", 1,
       "USERINFO.DAT comes with a DOOR.SYS beside it, and ui/DOOR.SYS is not there"},
      {"", "--dropfile=pcb/pcboard.sys FD", 1,
       "WARNING: PCBOARD.DAT is not at pcb/PCBOARD.DAT (beside the drop file; PCBDAT unset)"},
  };
  for (const Case& c : cases) {
    // Set anew for each row, so a device from an earlier row cannot carry over.
    fake.env["DVQUEST_COM1"] = c.device;
    CheckReport report = Check(std::string("DVQUEST.CFG ") + c.words);
    SCOPED_TRACE(report.text);
    EXPECT_EQ(report.exitCode, c.exitCode) << c.words;
    EXPECT_TRUE(Has(report, c.said)) << c.said;
  }
  fake.env.erase("DVQUEST_COM1");
  // A GTUSER.BBS left from an old call: its minutes count from when it was written.
  fake.clock_.Set(1994, 6, 15, 11, 0);
  CheckReport report = Check("GT.CFG FD");
  EXPECT_EQ(report.exitCode, 1) << report.text;
  EXPECT_TRUE(Has(report, "Fix: GTUSER.BBS counts from the time it was written (11:50 on "
                          "12-31-93)")) << report.text;
  EXPECT_TRUE(Has(report, "Node: 1 (GTUSER.BBS names no node")) << report.text;
  ::close(master);
  ::close(slave);
}

}  // namespace
