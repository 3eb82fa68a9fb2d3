#include "door/check.h"

#include <algorithm>

#include "door/error_report.h"
#include "door/startup.h"
#include "dropfiles/bbsdev_drp.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/drop_rules.h"
#include "league/league.h"
#include "platform/platform.h"
#include "platform/terminal_console.h"
#include "platform/text.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "serial/line_select.h"
#include "serial/serial_port.h"
#include "serial/tty_line.h"

namespace {

// Every change refused: the check must leave the BBS's files as it found them,
// even where a reader's error path would log or write.
class ReadOnlyFiles : public FileSystem {
 public:
  explicit ReadOnlyFiles(FileSystem& files) : files_(files) {}
  bool Exists(const std::string& path) override { return files_.Exists(path); }
  std::string ReadAll(const std::string& path) override { return files_.ReadAll(path); }
  std::string ReadAt(const std::string& path, int64_t offset, size_t length) override {
    return files_.ReadAt(path, offset, length);
  }
  int64_t Size(const std::string& path) override { return files_.Size(path); }
  void Replace(const std::string& path, std::string_view) override { Refuse(path); }
  void Append(const std::string& path, std::string_view) override { Refuse(path); }
  void WriteAt(const std::string& path, int64_t, std::string_view) override { Refuse(path); }
  void Remove(const std::string& path) override { Refuse(path); }
  std::unique_ptr<FileLock> LockExclusive(const std::string& path, const LockOptions&) override {
    Refuse(path);
  }

 private:
  [[noreturn]] static void Refuse(const std::string& path) {
    ThrowRuntimeError(70, "the check changes no file: " + path);
  }
  FileSystem& files_;
};

// The time of day goes on, but a pause is over at once.
class UnwaitingClock : public Clock {
 public:
  explicit UnwaitingClock(Clock& clock) : clock_(clock) {}
  LocalTime Now() override {
    LocalTime t = clock_.Now();
    int64_t ms = t.millisecond + skippedMs_;
    int64_t seconds = t.hour * 3600 + t.minute * 60 + t.second + ms / 1000;
    t.millisecond = static_cast<int>(ms % 1000);
    t.second = static_cast<int>(seconds % 60);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.hour = static_cast<int>(seconds / 3600 % 24);
    return t;
  }
  int64_t UtcSeconds() override { return clock_.UtcSeconds() + skippedMs_ / 1000; }
  void Sleep(int64_t milliseconds) override { skippedMs_ += milliseconds < 0 ? 0 : milliseconds; }

 private:
  Clock& clock_;
  int64_t skippedMs_ = 0;
};

// The platform the check runs on: the real one's command line, settings and
// files to read, nothing else.
class CheckPlatform : public Platform {
 public:
  explicit CheckPlatform(Platform& real)
      : real_(real), console_(MakeHeadlessConsole()), clock_(real.clock()), files_(real.files()) {}
  Console& console() override { return *console_; }
  Clock& clock() override { return clock_; }
  FileSystem& files() override { return files_; }
  std::string CommandLine() override { return real_.CommandLine(); }
  std::optional<std::string> GetEnv(const std::string& name) override { return real_.GetEnv(name); }
  void DosVersion(int16_t& major, int16_t& minor) override { real_.DosVersion(major, minor); }
  std::unique_ptr<LineBackend> OpenLine(int16_t, bool) override { return MakeNoLine(); }
  void WaitForInput(LineWatch&, int32_t) override {}
  DoorTerminal Terminal() override { return real_.Terminal(); }
  bool RunShell() override { return false; }
  const Font8x8* PcFont() override { return nullptr; }
  void TellSysop(const std::string&) override {}  // the check reports for itself

 private:
  Platform& real_;
  std::unique_ptr<Console> console_;
  UnwaitingClock clock_;
  ReadOnlyFiles files_;
};

class PlatformSwap {
 public:
  explicit PlatformSwap(Platform& view) : real_(Os()) { SetPlatform(&view); }
  ~PlatformSwap() { SetPlatform(&real_); }
  PlatformSwap(const PlatformSwap&) = delete;
  PlatformSwap& operator=(const PlatformSwap&) = delete;

 private:
  Platform& real_;
};

struct FormatFacts {
  DropFormat format;
  const char* name;
  const char* why;
  int16_t decidingLine;  // the line that makes the call local or remote; 0: no text line
  const char* decidingWhat;
};

constexpr FormatFacts kFormats[] = {
    {PcboardSys, "PCBOARD.SYS", "the name ends in PCBOARD.SYS", 0, "its connect speed field"},
    {UsersSys, "USERS.SYS", "the name ends in USERS.SYS", 0,
     "the connect speed field of the PCBOARD.SYS beside it"},
    {DoorSys, "DOOR.SYS", "the name ends in DOOR.SYS", 1, "the COM port"},
    {CallinfoBbs, "CALLINFO.BBS", "the name ends in CALLINFO.BBS", 29, "the COM port"},
    {ChainTxt, "CHAIN.TXT", "the name ends in CHAIN.TXT", 20, "the speed"},
    {DorinfoDef, "DORINFOx.DEF", "its last 12 characters hold DORINFO", 4, "the COM port"},
    {SfdoorsDat, "SFDOORS.DAT", "the name ends in SFDOORS.DAT", 5, "the speed"},
    {UserinfoDat, "USERINFO.DAT", "the name ends in USERINFO.DAT", 2, "the speed"},
    {GtuserBbs, "GTUSER.BBS", "the name ends in GTUSER.BBS", 0, "its speed field"},
    {TribbsSys, "TRIBBS.SYS", "the name ends in TRIBBS.SYS", 13, "the speed"},
    {Door32Sys, "DOOR32.SYS", "the name ends in DOOR32.SYS", 1, "the comm type"},
    {BbsdevDrp, "BBSDEV.DRP", "the name ends in BBSDEV.DRP", 2, "the communications type"},
};

const FormatFacts& FactsOf(DropFormat format) {
  for (const FormatFacts& facts : kFormats)
    if (facts.format == format) return facts;
  return kFormats[0];
}

const char* LineEndName(LineEnd lineEnd) {
  switch (lineEnd) {
    case LineEnd::Lf:
      return "LF";
    case LineEnd::Cr:
      return "CR";
    case LineEnd::CrLf:
      break;
  }
  return "CR LF";
}

// The report goes to the sysop's terminal: what the drop file holds may carry
// control bytes, so everything but plain ASCII and the line ends is shown as \xNN.
std::string Shown(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\n' || (byte >= 32 && byte < 127)) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

class Checker {
 public:
  CheckReport Run() {
    try {
      Check();
    } catch (const ProgramEnd&) {
      Warn("The door would end here, its local screen showing: " + ScreenText() + ".",
           "Mend what the screen names, then check again.");
    }
    for (const std::string& line : CheckLeague()) Say(line);
    Say(report_.exitCode == 0 ? "Result: a call would work."
                              : "Result: a call would not work; see the warnings above.");
    report_.text = Shown(report_.text);
    return report_;
  }

 private:
  void Say(const std::string& line) { report_.text += line + "\n"; }
  void Warn(const std::string& problem, const std::string& fix) {
    Say("WARNING: " + problem);
    Say("  Fix: " + fix);
    report_.exitCode = 1;
  }

  // What the headless local screen holds, its rows joined.
  static std::string ScreenText() {
    std::string text;
    for (int row = 1; row <= 25; ++row) {
      std::string line = TrimBlanks(Os().console().screen().RowText(row));
      if (line.empty()) continue;
      text += (text.empty() ? "\"" : " / ") + line;
    }
    return text.empty() ? "nothing" : text + "\"";
  }

  void Check() {
    if (CommandLineHas("LOCAL")) {
      Say("LOCAL is on the command line: the sysop plays at this terminal; no drop file is read "
          "and no line is opened.");
      return;
    }
    if (CommandLineHas("FD")) door.useFossil = 1;
    const std::string configName = ConfigurationName();
    if (configName.empty()) {
      Warn("No configuration file is named.", "Name it first: dvquest --check DVQUEST.CFG");
      return;
    }
    Say("Configuration file: " + configName);
    try {
      ReadConfiguration(configName);
    } catch (const RuntimeError& error) {
      Warn("The configuration file cannot be read: " + ErrorMessage(error.errorNumber) +
               (error.errorNumber == 62 ? " (it has fewer than four lines)." : "."),
           "Line 1 names the drop file (or --dropfile does), lines 2 to 4 the BBS and the "
           "sysop's first and last names.");
      return;
    }
    const std::string& path = door.dropFilePath;
    if (door.dropFileFromEnvironment) {
      Say("Drop file: " + path +
          " (from the BBSDEV_DRP variable, which wins over line 1 and --dropfile)");
    } else {
      Say("Drop file: " + path +
          (SplitDropFileOption(Os().CommandLine()).given ? " (from --dropfile, in place of line 1)"
                                                         : " (line 1 of " + configName + ")"));
    }
    format_ = ChosenDropFormat();
    if (format_ == NoDropFile) {
      Warn(
          "No drop-file format fits that name: the door would show its configuration error "
          "and end.",
          "Name the file the BBS writes, e.g. DOOR32.SYS, DOOR.SYS or CHAIN.TXT.");
      return;
    }
    const FormatFacts& facts = FactsOf(format_);
    Say("Format: " + std::string(facts.name) + ", because " +
        (door.dropFileFromEnvironment ? "BBSDEV_DRP names it" : facts.why) + ".");
    if (!Os().files().Exists(path)) {
      Warn("The drop file is not there: the door would end with error 53 (File not found).",
           "The BBS writes it just before it starts the door; check the path.");
      return;
    }
    SayLineEnds();
    try {
      ReadDropFileUnreported();
      if (format_ == BbsdevDrp) SayLinesAsRead(0);
    } catch (const RuntimeError& error) {
      Warn("Reading the drop file fails: the door would end with error " +
               std::to_string(error.errorNumber) + " (" + ErrorMessage(error.errorNumber) + ").",
           "Have the BBS write the file whole, in the layout of its format.");
      return;
    } catch (const BbsdevRefusal& refusal) {
      if (refusal.line > 0) SayLinesAsRead(refusal.line);
      Warn(refusal.Said() + ": the door would not start.", refusal.fix);
      return;
    }
    SettleCaller();
    SayCall(facts);
    Say("Caller: " + caller.userName);
    Say("Minutes left: " + std::to_string(caller.minutesLeftAtEntry) + MinutesWhy());
    Say("Node: " + std::to_string(caller.nodeNumber));
    if (format_ == BbsdevDrp) {
      for (const std::string& line : BbsdevSummary()) Say(line);
    }
    SayWrittenBack();
    SayScoreDirectory();
  }

  // A BBSDEV.DRP line by line as read, the refused one marked.
  void SayLinesAsRead(int refused) {
    std::vector<std::string> lines = BbsdevLinesAsRead(Os().files().ReadAll(door.dropFilePath));
    for (size_t n = 1; n <= lines.size(); ++n) {
      std::string mark = static_cast<int>(n) == refused ? "  <- refused" : "";
      if (n > kBbsdevLines && refused == 0) mark = "  (a later version's, ignored)";
      Say("  line " + std::to_string(n) + ": " + lines[n - 1] + mark);
    }
    if (refused > static_cast<int>(lines.size()))
      Say("  line " + std::to_string(refused) + ": (missing)  <- refused");
  }

  std::string MinutesWhy() const {
    if (format_ != BbsdevDrp) return "";
    const std::vector<std::string> lines =
        BbsdevLinesAsRead(Os().files().ReadAll(door.dropFilePath));
    const std::string deadline = LineOf(lines, 11);
    if (deadline.empty()) return " (line 11 sets no deadline: no limit, the most the door shows)";
    if (caller.minutesLeftAtEntry == 0)
      return " (the deadline " + deadline +
             " has passed: the call would end at once as time expired)";
    return " (until the deadline " + deadline + ")";
  }

  void SayLineEnds() {
    if (format_ == PcboardSys || format_ == UsersSys) {
      Say("Line ends: none, a binary record.");
      return;
    }
    const char* ends = LineEndName(SplitTextLines(Os().files().ReadAll(door.dropFilePath)).lineEnd);
    Say(std::string("Line ends: ") + ends +
        (format_ == ChainTxt || format_ == GtuserBbs || format_ == Door32Sys ||
                 format_ == UserinfoDat || format_ == BbsdevDrp
             ? "."
             : ", kept when the file is written back."));
  }

  std::string DecidingLine(const FormatFacts& facts) const {
    if (facts.decidingLine == 0)
      return std::string(facts.decidingWhat) + " is \"" + door.connectSpeed + "\"";
    int16_t n = facts.decidingLine;
    if (format_ == CallinfoBbs) {
      // Speed code 5 or LOCAL on line 28 make the call local before the port does.
      if (LineOf(lines_, 2) == "5") n = 2;
      if (UpperCase(LineOf(lines_, 28)) == "LOCAL") n = 28;
    }
    std::string what = n == facts.decidingLine ? facts.decidingWhat : "the speed";
    return "line " + std::to_string(n) + " (" + what + ") is \"" + LineOf(lines_, n) + "\"";
  }

  void SayCall(const FormatFacts& facts) {
    if (facts.decidingLine != 0)
      lines_ = ReadDropLines(door.dropFilePath, std::max<int16_t>(facts.decidingLine, 29));
    const std::string deciding = DecidingLine(facts);
    if (door.localMode == 1) {
      Say("Call: local, because " + deciding + ". The door opens no line.");
      WarnSilentLocal();
      if (Os().Terminal() != DoorTerminal::Sysops)
        Warn(
            "A local call shows its screen only at a terminal the door trusts as the sysop's "
            "(LOCAL, a console, DVQUEST_SYSOP_TERMINAL=1); at this one a caller sees nothing.",
            "Add FD to the command line if the BBS hands the caller over on standard "
            "input/output.");
      return;
    }
    Say("Call: remote, because " + deciding + ".");
    SayConnection();
  }

  // The local calls that a BBS gives for a remote caller: the door stays silent.
  void WarnSilentLocal() {
    const std::string& line1 = LineOf(lines_, 1);
    if (format_ == DoorSys && line1 != "COM0:") {
      bool wwiv = line1.size() == 4 && line1.rfind("COM", 0) == 0;
      Warn("Only COM1: to COM4: on line 1 make a remote call: a caller would face a silent door.",
           wwiv ? "WWIV writes the port without its colon: have it give the door CHAIN.TXT or "
                  "DOOR32.SYS instead."
                : "Have the BBS write COM1: to COM4: there, or give the door DOOR32.SYS.");
    } else if (format_ == CallinfoBbs && LineOf(lines_, 2) != "5" &&
               UpperCase(LineOf(lines_, 28)) != "LOCAL") {
      Warn("Line 29 names no port COM1 to COM4: a caller would face a silent door.",
           "Have the BBS write the caller's port there, or give the door DOOR.SYS or DOOR32.SYS.");
    } else if (format_ == PcboardSys || format_ == UsersSys) {
      Warn("PCBOARD.SYS says Local: a caller would face a silent door.",
           "Right only when the sysop plays at the BBS's console; otherwise give the door "
           "DOOR.SYS or DOOR32.SYS.");
    }
  }

  void SayConnection() {
    if (door.lineHandedOver == -1) {
      SayHandedLine();
    } else if (door.useFossil == 1) {
      Say("Connection: standard input/output as the BBS hands it over (telnet when it is a TCP "
          "socket, else a raw stream).");
    } else {
      SaySerialDevice();
    }
  }

  void SayHandedLine() {
    const std::string handle = "handle " + std::to_string(door.lineHandle);
    if (door.commType != 1 && door.commType != 2) {
      Warn("Comm type " + std::to_string(door.commType) + " is none the door knows.",
           "Line 1 of DOOR32.SYS: 0 local, 1 serial tty, 2 telnet socket.");
      return;
    }
    const bool tty = door.commType == 1;
    Say(std::string("Connection: ") + (tty ? "the serial tty" : "a telnet socket") +
        " on the inherited " + handle + ".");
    std::string problem =
        HandedLineProblem(door.lineHandle, tty ? HandedKind::Tty : HandedKind::Socket);
    if (!problem.empty()) {
      Warn("In this check, " + handle + " " + problem + ": a start like it would stop.",
           std::string("The BBS must leave the caller's ") + (tty ? "tty" : "socket") +
               " open under that number; run the check from the BBS's door setup to see it.");
    }
  }

  void SaySerialDevice() {
    if (door.commPort < 1 || door.commPort > 4) {
      Warn("COM port " + std::to_string(door.commPort) + " has no serial device.",
           "Add FD to the command line when the BBS hands the caller over on standard "
           "input/output.");
      return;
    }
    const std::string device = TtyDevicePath(door.commPort);
    Say("Connection: COM" + std::to_string(door.commPort) + ", the serial device " + device + ".");
    if (!Os().files().Exists(device)) {
      Warn(device + " is not there.", "Set DVQUEST_COM" + std::to_string(door.commPort) +
                                          " to the device, or add FD to the command line when "
                                          "the BBS hands the caller over on standard "
                                          "input/output.");
    }
  }

  void SayWrittenBack() {
    const std::string& path = door.dropFilePath;
    std::string files;
    switch (format_) {
      case UserinfoDat:
        files = DoorSysBeside(path);
        break;
      case PcboardSys:
        files = path + " and the caller's record in " + caller.usersFilePath;
        break;
      case UsersSys:
        files =
            path + ", the PCBOARD.SYS beside it and the caller's record in " + caller.usersFilePath;
        break;
      case ChainTxt:
      case GtuserBbs:
      case Door32Sys:
        break;
      case BbsdevDrp:
        Say("Writes back: nothing. BBSDEV.DRP is only read: no BBS reads it after a door.");
        return;
      default:
        files = path;
    }
    Say("Writes back: " + (files.empty() ? "nothing (the file is only read)." : files + "."));
  }

  void SayScoreDirectory() {
    if (DirectoryWritable(".")) {
      Say("Score files: the door's directory (the current one) is writable.");
      return;
    }
    Warn(
        "The door's directory (the current one) is not writable: the score files cannot be "
        "kept.",
        "Let the user the BBS runs the door as write there.");
  }

  CheckReport report_;
  DropFormat format_ = NoDropFile;
  std::vector<std::string> lines_;
};

}  // namespace

CheckReport RunCheck() {
  CheckPlatform view(Os());
  PlatformSwap swap(view);
  return Checker().Run();
}
