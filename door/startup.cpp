#include "door/startup.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "door/call_log.h"
#include "door/error_report.h"
#include "door/shutdown.h"
#include "door/supervision.h"
#include "dropfiles/bbsdev_drp.h"
#include "dropfiles/drop_file.h"
#include "platform/attach_console.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "screen/screen_control.h"
#include "screen/status_line.h"
#include "screen/text_output.h"
#include "serial/pause.h"
#include "serial/serial_port.h"

namespace {

// The command line without the drop-file option: every word the door looks for
// is looked for there.
std::string CommandLineWords() {
  return SplitDropFileOption(Os().CommandLine()).rest;
}

// The command line as the door reads it: leading blanks gone, upper case.
std::string DoorCommandLine() {
  std::string line = UpperCase(CommandLineWords());
  size_t b = line.find_first_not_of(' ');
  return b == std::string::npos ? "" : line.substr(b);
}

// The numeric value at the start of a text: blanks skipped, sign, digits; 0 without one.
int16_t LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int32_t value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 100000)
    value = value * 10 + (text[i++] - '0');
  return static_cast<int16_t>(negative ? -value : value);
}

void ReplaceFirst(std::string& text, const std::string& macro, const std::string& value) {
  size_t at = text.find(macro);
  if (at != std::string::npos) text.replace(at, macro.size(), value);
}

std::string EnvOrEmpty(const std::string& name) {
  return Os().GetEnv(name).value_or("");
}

void LocalSetUp() {
  std::string now = TimeText();
  caller.userName = "SysOp";
  caller.firstName = "SysOp";
  caller.minutesLeftAtEntry = 999;
  caller.timesOn = 1;
  door.bbsSoftwareName = "Local";
  door.commPort = 1;
  door.localMode = 1;
  caller.nodeNumber = 1;
  door.localDisplay = -1;
  caller.logonTime = now.substr(0, 5);
  caller.logonMinute = static_cast<int16_t>(SecondsOfDay() / 60);
  std::string date = DateText();  // MM-DD-YYYY
  caller.lastCallDate = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
  door.connectSpeed = "LOCAL";
  door.lockedSpeed = "LOCAL";
  door.ansiOn = -1;
  door.colourOn = -1;
}

[[noreturn]] void MissingConfigurationScreen() {
  StartupFailure({"No Configuration file has been specified!"},
                 "no configuration file has been specified: name it as the first word of the "
                 "door's command line (dvquest CONFIG FD), or give LOCAL for a game at this "
                 "terminal");
}

// The caller's line as start-up opens it; a line handed over in DOOR32.SYS or
// BBSDEV.DRP that cannot be used ends the program with the handle named on the
// local screen.
void OpenFirstLine() {
  if (door.lineHandedOver == -1 && door.useFossil == 1 && door.commType != 1 &&
      door.commType != 2) {
    door.lineHandedOver = 0;  // FD: the caller is on standard input and output
  }
  if (door.lineHandedOver == -1 && door.commType != 1 && door.commType != 2) {
    StartupFailure({"DOOR32.SYS line 1: comm type " + std::to_string(door.commType) +
                        " is none the door knows.",
                    "Use 0 (local), 1 (serial tty) or 2 (telnet socket)."});
  }
  try {
    OpenCallerLine();
  } catch (const RuntimeError& error) {
    if (door.lineHandedOver != -1) throw;
    // BBSDEV.DRP names its channel outright: it never falls back to another.
    const bool bbsdev = door.dropFormat == BbsdevDrp;
    if (door.useFossil == 1 && !bbsdev) {
      Os().TellSysop("DOOR32.SYS line 2: " + error.detail +
                     "; FD: the caller's line is standard input and output");
      door.lineHandedOver = 0;
      OpenCallerLine();
      return;
    }
    StartupFailure(
        {std::string(bbsdev ? "BBSDEV.DRP line 3: " : "DOOR32.SYS line 2: ") + error.detail + ".",
         "The BBS must leave the caller's " + std::string(door.commType == 1 ? "tty" : "socket") +
             " open for the door under that number."});
  }
}

// The drop file, a BBSDEV.DRP that breaks its rules shown with its line.
void ReadCallersDropFile() {
  try {
    ReadDropFile();
  } catch (const BbsdevRefusal& refusal) {
    StartupFailure(
        {refusal.Said() + ".", refusal.fix},
        "cannot start: " + refusal.Said() + " (" + door.dropFilePath + "). " + refusal.fix);
  }
}

// The smallest screen the door draws on.
constexpr int32_t kLeastColumns = 80, kLeastRows = 24;

// A caller whose screen the drop file gives as smaller than the door's is told
// so in plain words, and the call ends.
void RefuseSmallScreen() {
  if (caller.screenColumns == 0 ||
      (caller.screenColumns >= kLeastColumns && caller.screenLength >= kLeastRows))
    return;
  const std::string size =
      std::to_string(caller.screenColumns) + " x " + std::to_string(caller.screenLength);
  Os().TellSysop("the caller's screen is " + size + ", smaller than the 80 x 24 the door needs");
  SendString("\r\n" + programName +
             " needs a screen of at least 80 columns and 24 rows; "
             "yours is " +
             size + ".\r\nPlease come back with a larger window.\r\n");
  Pause(1);
  DoorExit("N");
}

// What the BBSDEV.DRP says, on the local screen only, below the title.
void ShowBbsdevSummary() {
  if (door.dropFormat != BbsdevDrp || door.localDisplay != -1) return;
  std::vector<std::string> lines = BbsdevSummary();
  if (door.dropFileFromEnvironment)
    lines.insert(lines.begin(),
                 "BBSDEV_DRP names the drop file (in place of line 1 and "
                 "--dropfile): " +
                     door.dropFilePath);
  Console& console = Os().console();
  int row = 19;
  for (const std::string& line : lines) {
    console.MoveCursor(row++, 1);
    console.SetColour(7, 0);
    console.Print(line.substr(0, 79));
  }
  console.MoveCursor(door.cursorRow, door.cursorColumn);
}

// A local call, or one on a serial port, at a terminal that may be the caller's:
// the pty on which a BBS runs its doors is the caller's line, and a door started
// there without FD would have taken it for the sysop's.
void NoteUntrustedTerminal() {
  if (Os().Terminal() != DoorTerminal::Untrusted || door.useFossil == 1 ||
      door.lineHandedOver == -1)
    return;
  Os().TellSysop(
      "the door's terminal is no console and may be the caller's: it gets neither the local "
      "screen nor the sysop's keys, the screen is offered on the attach socket (dvquest --attach); "
      "add FD to the command line if the BBS hands the caller over on standard input/output (" +
      std::string(kSysopTerminalSetting) + "=1 if that terminal is the sysop's)");
}

}  // namespace

bool CommandLineHas(const std::string& word) {
  return HasWholeWord(CommandLineWords(), word);
}

std::string ConfigurationName() {
  const std::string commandLine = DoorCommandLine();
  size_t blankAt = commandLine.find(' ');
  return TrimBlanks(blankAt == std::string::npos ? commandLine
                                                 : commandLine.substr(0, blankAt + 1));
}

void ReadConfiguration(const std::string& configName) {
  TextLines lines = ReadTextFile(configName);
  if (lines.lines.size() < 4) ThrowRuntimeError(62, configName);
  const std::vector<std::string>& config = OpenConfigFile(std::move(lines.lines), 4);
  DropFileOption option = SplitDropFileOption(Os().CommandLine());
  // A BBS that writes BBSDEV.DRP names it in the environment, and that path is
  // the one: taken as it stands, whatever line 1 or --dropfile say.
  const std::string fromEnvironment = EnvOrEmpty("BBSDEV_DRP");
  door.dropFileFromEnvironment = !fromEnvironment.empty();
  if (door.dropFileFromEnvironment) {
    door.dropFilePath = fromEnvironment;
  } else {
    door.dropFilePath = UpperCase(TrimBlanks(option.given ? option.path : config[0]));
    ReplaceFirst(door.dropFilePath, "%PCBDRIVE%", EnvOrEmpty("PCBDRIVE"));
    ReplaceFirst(door.dropFilePath, "%PCBDIR%", EnvOrEmpty("PCBDIR"));
  }
  std::string bbsName = config[1];
  BlankControlCharacters(bbsName);  // it is said to the caller on the way out
  door.bbsSoftwareName = TrimBlanks(bbsName);
  door.sysopFirstName = TrimBlanks(config[2]);
  door.sysopLastName = TrimBlanks(config[3]);
  door.sysopName = door.sysopFirstName + " " + door.sysopLastName;
}

void SettleCaller() {
  if (caller.firstName.empty()) {
    size_t blank = caller.userName.find(' ');
    if (blank != std::string::npos) caller.firstName = caller.userName.substr(0, blank);
  }
  door.localMode = door.connectSpeed == "LOCAL" ? 1 : 0;
  // FD: a BBS on Linux gives it only when it hands the caller over on standard
  // input and output, so the call is the caller's whatever the drop file's port
  // or speed would make it; the file's lines are kept for the write-back.
  if (door.useFossil == 1 && door.dropFormat != 0) {
    door.localMode = 0;
    if (door.commPort < 1) door.commPort = 1;
  }
}

void StartupFailure(const std::vector<std::string>& lines, const std::string& told) {
  std::string joined;
  for (const std::string& line : lines) joined += (joined.empty() ? "" : " ") + line;
  Os().TellSysop(told.empty() ? joined : told);
  ErrorScreen();
  Console& console = Os().console();
  for (const std::string& line : lines) {
    console.Print(line);
    console.NewLine();
  }
  Pause(3);
  throw ProgramEnd{0};
}

void DosVersion(int16_t& major, int16_t& minor) {
  Os().DosVersion(major, minor);
}

void MakeAttribute(int16_t foreground, int16_t background, int16_t& attribute) {
  attribute = static_cast<int16_t>(((foreground & 16) ? 128 : 0) + (background % 16) * 16 +
                                   (foreground % 16));
}

void ErrorScreen() {
  Console& console = Os().console();
  console.SetColour(7, 0);
  console.screen().Clear();
  console.Beep();
  int16_t attribute = 0;
  MakeAttribute(31, 4, attribute);
  BigBanner("ERROR!", "#", 8, 20, attribute);
  console.MoveCursor(20, 20);
}

void BigBanner(const std::string& bannerText, const std::string& fill, int16_t top, int16_t left,
               int16_t attribute) {
  if (bannerText.empty()) return;
  Console& console = Os().console();
  auto dot = static_cast<uint8_t>(fill.empty() ? 219 : fill[0]);
  auto attr = static_cast<uint8_t>(attribute);
  const Font8x8* font = Os().PcFont();
  if (font == nullptr) {
    // No font to draw with: the text itself, at the banner's place.
    for (size_t i = 0; i < bannerText.size(); ++i)
      console.PutCell(top, left + static_cast<int>(i), static_cast<uint8_t>(bannerText[i]), attr);
    return;
  }
  for (size_t i = 0; i < bannerText.size(); ++i) {
    auto code = static_cast<uint8_t>(bannerText[i]) & 0x7f;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        if (font->rows[code][y] & (0x80 >> x))
          console.PutCell(top + y, left + static_cast<int>(i) * 8 + x, dot, attr);
      }
    }
  }
}

namespace {

void Startup() {
  int16_t major = 0, minor = 0;
  DosVersion(major, minor);
  if (major < 3) {
    Os().TellSysop("the system reports DOS " + std::to_string(major) + "." + std::to_string(minor) +
                   "; this program requires DOS 3.x and above");
    Console& console = Os().console();
    console.Beep();
    console.screen().Clear();
    console.NewLine();
    console.Print("This program requires the use of DOS 3.x and above!!");
    console.NewLine();
    console.Beep();
    Pause(3);
    DoorExit("N");
  }

  door.sysopTimeAdjust = 0;
  door.crlf = "\r\n";
  door.escKey = "\x1b";
  door.blank = " ";
  door.lastKeyTime = SecondsOfDay();
  door.doorStartMinute = static_cast<int16_t>(door.lastKeyTime / 60);

  const std::string commandLine = DoorCommandLine();
  if (commandLine.find('/') != std::string::npos || commandLine.find('*') != std::string::npos) {
    if (commandLine.find("%IRQ%") != std::string::npos) {
      door.irqOverride = LeadingNumber(EnvOrEmpty("IRQ"));
    } else {
      size_t slash = commandLine.find('/');
      size_t at = slash == std::string::npos ? 0 : slash + 1;
      char c = at < commandLine.size() ? commandLine[at] : ' ';
      door.irqOverride = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : 0;
    }
  }
  // "FD" and "LOCAL" count only as whole words: install paths such as /usr/local
  // or /srv/fdoors must not switch the line or make a caller local.
  if (CommandLineHas("FD")) door.useFossil = 1;
  const std::string configName = ConfigurationName();

  if (CommandLineHas("LOCAL")) {
    LocalSetUp();
  } else {
    if (configName.empty()) MissingConfigurationScreen();
    ReadConfiguration(configName);
    ReadCallersDropFile();
  }

  SettleCaller();
  if (door.withoutLocalScreen) {
    Os().LeaveLocalTerminal();
  } else {
    NoteUntrustedTerminal();
  }
  // The line opens only below: the caller's clear waits for it and goes first.
  if (door.localMode == 0) HoldUntilOpen();
  DoorClearScreen(0);
  UpdateStatusLine();
  ShowBbsdevSummary();
  // A door without a terminal of its own offers its local screen to the sysop.
  Os().console().Listen(AttachSocketName(caller.nodeNumber),
                        AttachTitle(caller.nodeNumber, caller.userName));
  if (door.localMode == 1) return;

  OpenFirstLine();
  ArmCarrierHandler(true);
  RefuseSmallScreen();
}

}  // namespace

void OpenCallerLine() {
  if (door.useFossil == 1) {
    OpenPort(door.commPort, door.fossilStatus, {.dataBits = 8, .flowControl = 3, .useFossil = 1});
    if (door.fossilStatus != 0x1954) {
      Os().TellSysop(
          "FD: standard input or output is closed, so the caller's line cannot be used and the "
          "caller sees nothing; start the door with the caller's connection on both");
      DoorClearScreen(0);
      DoorPrint("Fossil driver not initialized!", {.foreground = kLightRed,
                                                   .blink = true,
                                                   .row = 10,
                                                   .column = 1,
                                                   .newLine = true,
                                                   .centre = true});
      Pause(5);
    }
  } else {
    OpenPort(door.commPort, door.irqOverride, {.dataBits = 8, .flowControl = 3});
  }
}

// The door core's error handler: a run-time failure during start-up (the
// configuration file, the line) ends in the error report.
void DoorStartup() {
  InstallDoorHandlers();
  try {
    Startup();
    LogCallStart();
  } catch (const RuntimeError& error) {
    ErrorReport(error);
  }
}

namespace {

// True when `bytes` hold a terminal's complete cursor report, ESC [ row ; column R.
bool HasCursorReport(const std::string& bytes) {
  auto digitsAt = [&bytes](size_t& i) {
    size_t from = i;
    while (i < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[i]))) ++i;
    return i > from;
  };
  for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
    size_t i = at + 2;
    if (!digitsAt(i) || i >= bytes.size() || bytes[i++] != ';') continue;
    if (digitsAt(i) && i < bytes.size() && bytes[i] == 'R') return true;
  }
  return false;
}

// Whether the report after its bracket has ended: its "R", or anything that is
// no part of one, has arrived.
bool ReportEnded(const std::string& afterBracket) {
  return afterBracket.find_first_not_of("0123456789;") != std::string::npos;
}

// What follows the bracket of the terminal's cursor report ("row;column R") may
// still be on its way on a slow line: it is read up to its "R", for a second at
// most, so that its tail is not taken for the caller's first keys.
void SkipCursorReport() {
  constexpr int64_t kMostMs = 1000;
  WaitUntil(kMostMs, [] {
    while (DataWaiting() != 0) {
      int16_t c = ReadChar();
      if (c == 'R' || ((c < '0' || c > '9') && c != ';')) return true;
    }
    return false;
  });
}

}  // namespace

void ProbeAnsi() {
  const int16_t fromDropFile = door.ansiOn;
  if (door.localMode == 1) {
    door.ansiOn = -1;
  } else {
    FlushInput();
    SendString(" ");
    SendString("\x1b[6n");
    // The pause ends early once the whole report is in: a terminal on a fast
    // line reaches the title two seconds sooner.
    std::string answer;
    auto reportIn = [&answer] {
      for (int n = 0; n < 256 && DataWaiting() != 0; ++n) answer += static_cast<char>(ReadChar());
      return HasCursorReport(answer);
    };
    PauseUntil(2, reportIn);
    reportIn();
    size_t bracket = answer.find('[');
    if (bracket != std::string::npos) {
      door.ansiOn = -1;
      if (!ReportEnded(answer.substr(bracket + 1))) SkipCursorReport();
    }
    FlushInput();  // nothing of the answer is left for the caller's input
  }
  if (door.ansiOn == fromDropFile) return;
  // Start-up cleared the caller's screen with a form feed, which many terminals
  // do not take as a clear; and the status line still shows the mark from before.
  if (door.localMode == 0) SendString(ClearSequence(0));
  UpdateStatusLine();
}
