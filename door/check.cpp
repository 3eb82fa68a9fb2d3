/*
 * Rehearses the start of a call on the real configuration and drop file, writes nothing, and
 * returns a report with an exit code. RunCheck puts a restricted platform in place of the real
 * one, so the door's own start-up readers run unchanged but see a headless console, a clock that
 * skips pauses and files that refuse every change. A Checker then goes from the configuration to
 * the drop file, the caller's line, minutes, node and files written back, and adds sentences to
 * one report as it goes. The readers hand their results over in the global door and caller
 * records, so each step relies on the ones before it. A step that would end a real start warns and
 * cuts the rest short, but the league's lines and the result still follow.
 */
#include "door/check.h"

#include <algorithm>

#include "door/error_report.h"
#include "door/startup.h"
#include "dropfiles/bbsdev_drp.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/drop_rules.h"
#include "dropfiles/pcboard.h"
#include "league/league.h"
#include "platform/platform.h"
#include "platform/sysop_notice.h"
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
  // Taking a lock counts as a change too. Refuse does not return, so no lock object has to be made
  // up here.
  std::unique_ptr<FileLock> LockExclusive(const std::string& path, const LockOptions&) override {
    Refuse(path);
  }

 private:
  // The noreturn mark is what lets LockExclusive end without a return value. The error thrown
  // carries the path, so a reader that tries to write shows up in the report with the file's name.
  [[noreturn]] static void Refuse(const std::string& path) {
    ThrowRuntimeError(70, "the check changes no file: " + path);
  }
  FileSystem& files_;
};

// The time of day goes on, but a pause is over at once.
class UnwaitingClock : public Clock {
 public:
  explicit UnwaitingClock(Clock& clock) : clock_(clock) {}
  // Adds the skipped time and carries it upwards, wrapping at midnight. With 23:59:59.500 on the
  // real clock and 1500 ms skipped, ms is 2000 and seconds 86399 + 2 = 86401, which gives
  // 00:00:01.000.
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
  // Counts whole skipped seconds only: 1500 ms of skipped pauses move it by 1.
  int64_t UtcSeconds() override { return clock_.UtcSeconds() + skippedMs_ / 1000; }
  int64_t SteadyMs() override { return clock_.SteadyMs() + skippedMs_; }
  // Returns at once and moves all three readings forward instead, so code that sleeps until a time
  // is reached still gets there. A negative pause adds nothing, which keeps the skipped time from
  // shrinking.
  void Sleep(int64_t milliseconds) override { skippedMs_ += milliseconds < 0 ? 0 : milliseconds; }

 private:
  Clock& clock_;
  int64_t skippedMs_ = 0;
};

// The platform the check runs on: the real one's command line, settings and
// files to read, nothing else.
class CheckPlatform : public Platform {
 public:
  // Keeps references into the real platform, which must outlive this view. The console is its own,
  // so whatever the door draws stays off the sysop's terminal and can be read back by ScreenText.
  explicit CheckPlatform(Platform& real)
      : real_(real), console_(MakeHeadlessConsole()), clock_(real.clock()), files_(real.files()) {}
  Console& console() override { return *console_; }
  Clock& clock() override { return clock_; }
  FileSystem& files() override { return files_; }
  std::string CommandLine() override { return real_.CommandLine(); }
  std::optional<std::string> GetEnv(const std::string& name) override { return real_.GetEnv(name); }
  void DosVersion(int16_t& major, int16_t& minor) override { real_.DosVersion(major, minor); }
  // No line is opened whatever port is asked for; the connection is judged later by looking at the
  // handle or device, not by using it.
  std::unique_ptr<LineBackend> OpenLine(int16_t, bool) override { return MakeNoLine(); }
  void WaitForInput(LineWatch&, int32_t) override {}
  // Reports the whole wait as spent and moves the clock by the same amount, so a caller that adds
  // up waits and one that reads the clock agree.
  int64_t WaitAtMost(LineWatch&, int64_t milliseconds, bool, bool) override {
    clock_.Sleep(milliseconds);
    return milliseconds;
  }
  // The real answer is needed here: SayCall uses it to tell whether a local call would show
  // anything at this terminal.
  DoorTerminal Terminal() override { return real_.Terminal(); }
  bool RunShell() override { return false; }
  const Font8x8* PcFont() override { return nullptr; }
  void TellSysop(const std::string&) override {}  // the check reports for itself
  void LogCall(const std::string&) override {}    // and is no call

 private:
  Platform& real_;
  std::unique_ptr<Console> console_;
  UnwaitingClock clock_;
  ReadOnlyFiles files_;
};

// Puts a platform in place for the length of a scope. The destructor restores the former one on
// every way out, exceptions included; copies are forbidden because a second destructor would
// restore it again at the wrong time.
class PlatformSwap {
 public:
  // The platform in force is remembered before the view replaces it; the other way round, the
  // destructor would put the view back.
  explicit PlatformSwap(Platform& view) : real_(Os()) { SetPlatform(&view); }
  ~PlatformSwap() { SetPlatform(&real_); }
  PlatformSwap(const PlatformSwap&) = delete;
  PlatformSwap& operator=(const PlatformSwap&) = delete;

 private:
  Platform& real_;
};

// The wording the report needs for one drop-file format. The texts are fragments: why follows
// "because", and decidingWhat stands in brackets after a line number, or opens the phrase itself
// when decidingLine is 0.
struct FormatFacts {
  DropFormat format;
  const char* name;
  const char* why;
  int16_t decidingLine;  // the line that makes the call local or remote; 0: no text line
  const char* decidingWhat;
};

// One row for each format Check can go on with. A new format needs its row here, or FactsOf would
// describe it with the first one.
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

// Falls back to the first row so that the reference is valid for any value. Check turns NoDropFile
// away before it asks.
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
    // Leaves the switch for the return below it, so a value outside the three cases gets a name as
    // well.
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
    // Made unsigned first: where char is signed, a byte above 127 would be negative, and the range
    // test and the shift for the hex digit would go wrong. An ESC, byte 27, comes out as \x1B.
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

// The formats that name no node: the door takes node 1.
bool NodeGiven(DropFormat format, const std::vector<std::string>& lines, const std::string& path,
               size_t configLines) {
  // Formats not named here count as giving a node. The path, the lines and the configuration's
  // length are each needed by one case only.
  switch (format) {
    case ChainTxt:
      return false;
    case CallinfoBbs:
      return !LineOf(lines, 35).empty();
    // The node is the character after DORINFO in the last 12 characters of the path. For
    // DORINFO3.DEF, at is 0 and name[7] is '3', so a node is given; a 0 or a letter there means
    // none is.
    case DorinfoDef: {
      const std::string name = Right(path, 12);
      const size_t at = name.find("DORINFO");
      return at != std::string::npos && at + 7 < name.size() && name[at + 7] >= '1' &&
             name[at + 7] <= '9';
    }
    // Here the length of the configuration file decides, not the drop file: five lines give no
    // node, six do. DropPathAsWritten must have counted them by then.
    case GtuserBbs:
      return configLines >= 6;
    default:
      return true;
  }
}

// Serves one check: the report and the notes the steps leave for each other build up in its fields
// and are not reset, so a second run needs a new object.
class Checker {
 public:
  // Turns whatever ends Check early into a warning, so the caller gets a report rather than an
  // exception from it. The exit code is 0 when a call would work, 1 after a warning, and 2 when
  // the only doubt is something the check cannot see.
  CheckReport Run() {
    try {
      Check();
    } catch (const ProgramEnd&) {
      // The door says why it ends on its local screen, so the reason is read from the headless
      // console, which is still in place while Run is at work.
      Warn("The door would end here, its local screen showing: " + ScreenText() + ".",
           "Mend what the screen names, then check again.");
    } catch (const RuntimeError& error) {
      Warn("The check stopped at error " + std::to_string(error.errorNumber) + " (" +
               ErrorMessage(error.errorNumber) + "): " + error.detail + ".",
           "A start would end there too; mend the file named.");
    } catch (const std::exception& error) {
      Warn(std::string("The check stopped: ") + error.what() + ".",
           "A start would end there too; mend the file named.");
    }
    // Outside the try block on purpose: these lines are reported even when Check returned early or
    // threw. They add text only and leave the exit code alone.
    for (const std::string& line : CheckLeague()) Say(line);
    // Settled at the end so that a warning outranks a doubt, whichever came first: 1 stays 1, and
    // only a 0 becomes 2.
    if (report_.exitCode == 0 && unknown_) report_.exitCode = 2;
    Say(report_.exitCode == 0   ? "Result: a call would work."
        : report_.exitCode == 2 ? "Result: a call would work only if what this check cannot see "
                                  "holds (see above)."
                                : "Result: a call would not work; see the warnings above.");
    // Done once over the finished text, so values from the drop file, the configuration and the
    // league all pass through it, and no single step has to remember to.
    report_.text = Shown(report_.text);
    return report_;
  }

 private:
  void Say(const std::string& line) { report_.text += line + "\n"; }
  // One warning fixes the exit code at 1 for good; nothing sets it back.
  void Warn(const std::string& problem, const std::string& fix) {
    Say("WARNING: " + problem);
    Say("  Fix: " + fix);
    report_.exitCode = 1;
  }
  // What only the BBS's own start can show.
  void CannotTell(const std::string& what, const std::string& how) {
    // Leaves the exit code to Run, since a warning may still follow.
    Say("CANNOT TELL: " + what);
    Say("  Check: " + how);
    unknown_ = true;
  }

  // What the headless local screen holds, its rows joined.
  static std::string ScreenText() {
    // The opening quote comes with the first row that holds text and the closing one at the end,
    // so rows A and B give "A / B" in quotes and an empty screen gives the bare word nothing.
    std::string text;
    for (int row = 1; row <= 25; ++row) {
      std::string line = TrimBlanks(Os().console().screen().RowText(row));
      if (line.empty()) continue;
      text += (text.empty() ? "\"" : " / ") + line;
    }
    return text.empty() ? "nothing" : text + "\"";
  }

  // A path as the file is named on disk (the door matches names without regard
  // to case); a part that is not there stays as written.
  static std::string OnDisk(const std::string& path) { return ResolveDosPath(path); }

  // The drop-file path as the sysop wrote it, before the door upper-cased it.
  std::string DropPathAsWritten(const std::string& configName) {
    DropFileOption option = SplitDropFileOption(Os().CommandLine());
    std::string written = option.given ? option.path : LineOf(ReadTextFile(configName).lines, 1);
    written = TrimBlanks(written);
    // Noted in passing for NodeGiven, which needs the count for GTUSER.BBS.
    configLines_ = ReadTextFile(configName).lines.size();
    // A path with a percent sign is shown as the door settled it, because the text as written is
    // not the name of the file that was read.
    return written.find('%') != std::string::npos ? door.dropFilePath : written;
  }

  // Each step returns after a warning that leaves the later ones nothing to work on. The order
  // matters: the configuration gives the path, the path the format, and the format decides how the
  // file is read and what is said about it.
  void Check() {
    // Nothing else is looked at in this case, so without a warning the result is that a call would
    // work.
    if (CommandLineHas("LOCAL")) {
      Say("LOCAL is on the command line: the sysop plays at this terminal; no drop file is read "
          "and no line is opened.");
      return;
    }
    // Noted before the steps that depend on it: SayConnection and SayHandedLine choose the
    // caller's line by this flag.
    if (CommandLineHas("FD")) door.useFossil = 1;
    const std::string configName = ConfigurationName();
    if (configName.empty()) {
      Warn("No configuration file is named.", "Name it first: dvquest --check DVQUEST.CFG");
      return;
    }
    Say("Configuration file: " + OnDisk(configName));
    // Asked before the configuration is read, so that a missing file or a matter of permission is
    // named in words and not only by an error number.
    const std::string configProblem = ReadProblem(configName, true);
    if (!configProblem.empty()) {
      Warn("The configuration file " + configProblem +
               ": the door would end with its error "
               "report.",
           ReadFix(configProblem, "the configuration file"));
      return;
    }
    // Caught here rather than in Run, because a file that is too short deserves its own
    // explanation: error 62 means the reader ran out of lines.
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
    // Called even when the environment variable replaces the result just below, because it also
    // counts the configuration's lines.
    shownPath_ = OnDisk(DropPathAsWritten(configName));
    if (door.dropFileFromEnvironment) {
      shownPath_ = path;
      Say("Drop file: " + path +
          " (from the BBSDEV_DRP variable, which wins over line 1 and --dropfile)");
    } else {
      Say("Drop file: " + shownPath_ +
          (SplitDropFileOption(Os().CommandLine()).given
               ? " (from --dropfile, in place of line 1)"
               : " (line 1 of " + OnDisk(configName) + ")"));
    }
    // Chosen only now, since the path it goes by is filled in by ReadConfiguration.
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
    // The companion files come first, then the drop file itself; either one warns for itself, so
    // there is nothing to add here. The size of a binary drop file is not held against it.
    if (!FilesBesideThere() || !Readable(path, shownPath_, "drop file", !BinaryFormat())) return;
    SayLineEnds();
    try {
      ReadDropFileUnreported();
      if (format_ == BbsdevDrp) SayLinesAsRead(0);
    } catch (const RuntimeError& error) {
      // With the PCBoard formats, error 53 may mean PCBOARD.DAT rather than the drop file, which
      // was found readable above. PcboardDatMissing gives its own warning when that is so;
      // otherwise the general one follows.
      if (error.errorNumber == 53 && PcboardDatMissing()) return;
      Warn("Reading the drop file fails: the door would end with error " +
               std::to_string(error.errorNumber) + " (" + ErrorMessage(error.errorNumber) + ").",
           error.errorNumber == 63
               ? "The users file PCBOARD.DAT's line 29 names must hold the caller's record."
               : "Have the BBS write the file whole, in the layout of its format.");
      return;
    } catch (const BbsdevRefusal& refusal) {
      // A refusal that concerns no single line has no line to mark, so the listing is left out.
      if (refusal.line > 0) SayLinesAsRead(refusal.line);
      Warn(refusal.Said() + ": the door would not start.", refusal.fix);
      return;
    }
    // From here on the report speaks from the caller and door records, so this must follow the
    // read and come before them. SayCall must also stay ahead of SayNode, which looks into the
    // lines it loads.
    SettleCaller();
    SayCall(facts);
    Say("Caller: " + caller.userName);
    SayMinutes();
    SayNode();
    if (format_ == BbsdevDrp) {
      for (const std::string& line : BbsdevSummary()) Say(line);
    }
    SayWrittenBack();
    SayScoreDirectory();
  }

  bool BinaryFormat() const { return format_ == PcboardSys || format_ == UsersSys; }

  static std::string ReadFix(const std::string& problem, const std::string& what) {
    // Goes by the wording of the problem text, here and in the tests below, so a change to the
    // phrases that ReadProblem returns must be made here too. What matches none of them is taken
    // to be something other than a regular file.
    if (problem.find("permission") != std::string::npos)
      return "Let the user the BBS runs the door as read " + what +
             " (its group, or a mode such as 0640).";
    if (problem.find("larger") != std::string::npos)
      return "That is no " + what + "; check the path.";
    if (problem == "is not there") return "Check the path; the BBS writes it just before the door.";
    return "Name a regular file: " + what + " is read whole at the start.";
  }

  // The file at `path` as a start reads it; false (after a warning) when it cannot be.
  bool Readable(const std::string& path, const std::string& shown, const std::string& what,
                bool sizeCounts) {
    const std::string problem = ReadProblem(path, sizeCounts);
    if (problem.empty()) return true;
    // Kept apart because a missing file ends the door with a known error number, and because for
    // the drop file itself the likely cause is that the BBS has not written it yet.
    if (problem == "is not there") {
      Warn("The " + what + " is not there (" + shown +
               "): the door would end with error 53 (File not found).",
           what == "drop file" ? "The BBS writes it just before it starts the door; check the path."
                               : ReadFix(problem, what));
    } else {
      Warn("The " + what + " " + problem + " (" + shown + "): the door cannot read it.",
           ReadFix(problem, "the " + what));
    }
    return false;
  }

  // The files a format reads beside its own: the DOOR.SYS of USERINFO.DAT, the
  // PCBOARD.SYS of USERS.SYS, PCBOARD.DAT.
  bool FilesBesideThere() {
    const std::string& path = door.dropFilePath;
    if (format_ == UserinfoDat) {
      const std::string doorSys = DoorSysBeside(path);
      // Looked for before Readable so that the warning can explain why a second file is wanted at
      // all.
      if (!Os().files().Exists(doorSys)) {
        Warn("USERINFO.DAT comes with a DOOR.SYS beside it, and " + OnDisk(doorSys) +
                 " is not there: the door would end with error 53 (File not found).",
             "Have the BBS write DOOR.SYS in the same directory, or give the door that DOOR.SYS.");
        return false;
      }
      return Readable(doorSys, OnDisk(doorSys), "DOOR.SYS beside it", true);
    }
    // Text formats other than USERINFO.DAT stand alone. PCBOARD.SYS passes the next test as well:
    // its PCBOARD.DAT is looked at only if reading fails.
    if (!BinaryFormat()) return true;
    if (format_ == UsersSys) {
      // Cuts off the nine characters of USERS.SYS, which the path must end in for this format to
      // be chosen. For /bbs/USERS.SYS, 14 - 9 leaves the five of /bbs/, and the other name is put
      // after them.
      const std::string pcboardSys = Left(path, path.size() - 9) + "PCBOARD.SYS";
      if (!Os().files().Exists(pcboardSys)) {
        Warn("USERS.SYS comes with a PCBOARD.SYS beside it, and " + OnDisk(pcboardSys) +
                 " is not there: the door would show \"Error reading PCBOARD.SYS\" and end.",
             "Have the BBS write PCBOARD.SYS too, or give the door that PCBOARD.SYS.");
        return false;
      }
    }
    return true;
  }

  // A PCBoard reader that failed for want of PCBOARD.DAT: where the door looked.
  bool PcboardDatMissing() {
    if (!BinaryFormat()) return false;
    const std::string dat = PcboardDatPath(format_);
    // If the file is there, the error 53 came from something else, and false sends Check on to its
    // general warning.
    if (Os().files().Exists(dat)) return false;
    // An empty PCBDAT counts as unset.
    const bool fromEnvironment = Os().GetEnv("PCBDAT").value_or("") != "";
    Warn("PCBOARD.DAT is not at " + OnDisk(dat) + " (" +
             (fromEnvironment ? "where PCBDAT names it" : "beside the drop file; PCBDAT unset") +
             "): the door would end with error 53 (File not found).",
         "Only PCBoard itself writes PCBOARD.DAT (a BBS such as Synchronet writes none): set "
         "PCBDAT to PCBoard's, or give the door DOOR.SYS.");
    return true;
  }

  void SayLineEnds() {
    // The two PCBoard files are fixed records, so splitting them into lines would tell nothing.
    if (BinaryFormat()) {
      Say("Line ends: none, a binary record.");
      return;
    }
    // Read again from the disk, because the readers' results do not tell how the lines ended. The
    // formats that end in a bare full stop are those whose own file is not written back, as in
    // SayWrittenBack.
    const char* ends = LineEndName(SplitTextLines(Os().files().ReadAll(door.dropFilePath)).lineEnd);
    Say(std::string("Line ends: ") + ends +
        (format_ == ChainTxt || format_ == GtuserBbs || format_ == Door32Sys ||
                 format_ == UserinfoDat || format_ == BbsdevDrp
             ? "."
             : ", kept when the file is written back."));
  }

  // Gives a phrase that fits after "because" and before "would make the call local", so it has no
  // capital and no full stop.
  std::string DecidingLine(const FormatFacts& facts) const {
    // For the PCBoard formats the speed is quoted from the record itself, five characters from
    // offset 18, so at least 23 bytes must be there. A shorter record, like GTUSER.BBS, falls back
    // on the speed the reader kept.
    if (facts.decidingLine == 0)
      return std::string(facts.decidingWhat) + " is \"" +
             (BinaryFormat() && caller.pcboardSysRecord.size() >= 23
                  ? TrimBlanks(caller.pcboardSysRecord.substr(18, 5))
                  : door.connectSpeed) +
             "\"";
    int16_t n = facts.decidingLine;
    if (format_ == CallinfoBbs) {
      // Speed code 5 or LOCAL on line 28 make the call local before the port does.
      if (LineOf(lines_, 2) == "5") n = 2;
      if (UpperCase(LineOf(lines_, 28)) == "LOCAL") n = 28;
    }
    // When n has moved off the format's usual line, both places it can move to hold a speed, so
    // the table's word for the port would not fit.
    std::string what = n == facts.decidingLine ? facts.decidingWhat : "the speed";
    return "line " + std::to_string(n) + " (" + what + ") is \"" + LineOf(lines_, n) + "\"";
  }

  void SayCall(const FormatFacts& facts) {
    if (facts.decidingLine != 0)
      lines_ = ReadDropLines(door.dropFilePath, std::max<int16_t>(facts.decidingLine, 35));
    const std::string deciding = DecidingLine(facts);
    // The connection is not looked at for a local call, since no line would be opened. It still
    // counts as a warning, because the check cannot know whether the sysop or a caller is meant to
    // play.
    if (door.localMode == 1) {
      Say("Call: local, because " + deciding + ". The door opens no line.");
      Warn(
          "A local call is right only for the sysop at the BBS's own console: a caller would "
          "face a silent door.",
          LocalFix());
      if (Os().Terminal() != DoorTerminal::Sysops)
        Warn(
            "At this terminal the door would show nothing: it is no console, and "
            "DVQUEST_SYSOP_TERMINAL=1 does not say it is the sysop's.",
            "FD as above when the terminal is the caller's; DVQUEST_SYSOP_TERMINAL=1 only at "
            "the sysop's own.");
      return;
    }
    // The speed still says LOCAL although the call is not local: that is the mark FD leaves when
    // it overrules the drop file, so the report names both.
    if (door.connectSpeed == "LOCAL") {
      Say("Call: remote, because FD is on the command line: standard input/output are the "
          "caller's line (without FD, " +
          deciding + " would make the call local).");
    } else {
      Say("Call: remote, because " + deciding + ".");
    }
    SayConnection();
  }

  // What the BBSes that write this local mark do about it.
  std::string LocalFix() const {
    const std::string& line1 = LineOf(lines_, 1);
    const std::string fd =
        "Add FD to the command line when the BBS hands the caller over on standard "
        "input/output";
    switch (format_) {
      case DoorSys:
        if (line1 == "COM0:") return fd + " (ENiGMA 1/2 with io: stdio writes COM0: there).";
        // Four characters starting with COM, such as COM1, lack the colon. COM1: has five and goes
        // on to the general advice, and COM0: was dealt with above.
        if (line1.size() == 4 && line1.rfind("COM", 0) == 0)
          return fd + " (WWIV writes the port without its colon); or give the door CHAIN.TXT.";
        return fd + "; a serial line needs COM1: to COM4: on line 1.";
      case Door32Sys:
        return fd +
               " (Synchronet's Standard I/O and WWIV on Linux write comm type 0); with socket "
               "I/O the BBS writes 2.";
      case CallinfoBbs:
        if (LineOf(lines_, 2) == "5")
          return fd + " (Icy Board writes speed code 5 for its callers).";
        return fd + "; a serial line needs the caller's port on line 29.";
      case PcboardSys:
      case UsersSys:
        return fd + "; a serial line needs the caller's speed in PCBOARD.SYS.";
      default:
        return fd + ".";
    }
  }

  void SayConnection() {
    // A line handed over by number is looked at before FD, which then serves only as the fallback
    // inside SayHandedLine.
    if (door.lineHandedOver == -1) {
      SayHandedLine();
    } else if (door.useFossil == 1) {
      SayStandardLine();
    } else {
      SaySerialDevice();
    }
  }

  void SayStandardLine() {
    // Descriptor 0 is a socket only when something such as the BBS started the check with one;
    // from a shell the report can give no more than the rule.
    if (!IsSocket(0)) {
      Say("Connection: standard input/output as the BBS hands it over (telnet when it is a TCP "
          "socket, else a raw stream).");
      return;
    }
    // Run by the BBS: the line is here to look at.
    const bool telnet = SpeaksTelnet(0);
    // The reason is picked in the order of precedence: the variable when it is set, and only then
    // the kind of socket.
    Say(std::string("Connection: standard input/output, a socket: ") +
        (telnet ? "spoken to in telnet" : "a raw stream (no telnet from the door)") +
        (Os().GetEnv("DVQUEST_TELNET") ? ", as DVQUEST_TELNET says."
         : telnet                      ? ", because it is a TCP socket (DVQUEST_TELNET=0 if the "
                                         "BBS speaks telnet on it itself)."
                                       : ", because it is no TCP socket."));
  }

  void SayHandedLine() {
    const std::string handle = "handle " + std::to_string(door.lineHandle);
    // Only a serial tty and a telnet socket can be taken over by number. Any other type is a
    // warning unless FD gives the door standard input/output to turn to.
    if (door.commType != 1 && door.commType != 2) {
      if (door.useFossil == 1) {
        Say("Comm type " + std::to_string(door.commType) +
            " is none the door knows; with FD it takes standard input/output instead.");
        SayStandardLine();
        return;
      }
      Warn("Comm type " + std::to_string(door.commType) + " is none the door knows.",
           "Line 1 of DOOR32.SYS: 0 local, 1 serial tty, 2 telnet socket.");
      return;
    }
    const bool tty = door.commType == 1;
    // An empty answer means the handle is open and of the kind the comm type promises. The text is
    // otherwise a phrase that follows the handle in a sentence.
    std::string problem =
        HandedLineProblem(door.lineHandle, tty ? HandedKind::Tty : HandedKind::Socket);
    if (problem.empty()) {
      if (tty) {
        Say("Connection: the serial tty on the inherited " + handle + ".");
        return;
      }
      TelnetChoice choice = HandedSocketTelnet(door.lineHandle);
      Say("Connection: a socket on the inherited " + handle + ", " +
          (choice.telnet ? "spoken to in telnet" : "a raw stream (no telnet from the door)") +
          ", because " + choice.why + ".");
      return;
    }
    // FD makes a bad handle harmless, so it is mentioned without a warning and the fallback is
    // described instead. This must come before the warnings below.
    if (door.useFossil == 1) {
      Say("In this check, " + handle + " " + problem +
          "; with FD the door takes standard input/output instead.");
      SayStandardLine();
      return;
    }
    const std::string fix = std::string("The BBS must leave the caller's ") +
                            (tty ? "tty" : "socket") + " open under that number.";
    // Comes before the doubtful case, because here the outcome is known without a real call:
    // another start would not bring the socket either.
    if (format_ == Door32Sys && UpperCase(caller.bbsName).find("ENIGMA") != std::string::npos) {
      Warn("In this check, " + handle + " " + problem +
               ": ENiGMA 1/2 keeps its callers' sockets to itself and hands none to a door.",
           "Have ENiGMA 1/2 write DOOR.SYS (io: stdio) and add FD to the command line.");
      return;
    }
    // With no socket on descriptor 1, the check was probably started by hand, where a handle that
    // is not open proves nothing, so it ends in a doubt and exit code 2. With a socket there, the
    // BBS is taken to have started it, and the missing handle is a true warning.
    if (problem == "is not open" && !IsSocket(1)) {
      CannotTell("In this check, " + handle + " " + problem +
                     ": only the BBS holds the caller's line, so only its own start shows "
                     "whether the door gets it.",
                 "Judge it by one real call; the system log (journalctl -t dvquest) names the "
                 "handle when a start stops. " +
                     fix);
      return;
    }
    Warn("In this check, " + handle + " " + problem + ": a start like it would stop.", fix);
  }

  void SaySerialDevice() {
    // Tested before the device path is asked for, so TtyDevicePath only gets ports 1 to 4.
    if (door.commPort < 1 || door.commPort > 4) {
      Warn("COM port " + std::to_string(door.commPort) + " has no serial device.",
           "Add FD to the command line when the BBS hands the caller over on standard "
           "input/output.");
      return;
    }
    const std::string device = TtyDevicePath(door.commPort);
    const std::string port = std::to_string(door.commPort);
    Say("Connection: COM" + port + ", the serial device " + device + ".");
    const std::string problem = TtyDeviceProblem(device);
    if (problem.empty()) return;
    std::string fix = "Set DVQUEST_COM" + port +
                      " to the caller's device, or add FD to the command line when the BBS "
                      "hands the caller over on standard input/output.";
    // Here the device was found and only the rights are wanting, so naming another device would be
    // the wrong advice; the fix is replaced, not added to.
    if (problem.find("permission") != std::string::npos)
      fix = "Let the user the BBS runs the door as open it (on Debian: the group dialout).";
    Warn(device + " " + problem + ": the door would end with error 68 (Device unavailable).", fix);
  }

  // A BBSDEV.DRP line by line as read, the refused one marked.
  void SayLinesAsRead(int refused) {
    std::vector<std::string> lines = BbsdevLinesAsRead(Os().files().ReadAll(door.dropFilePath));
    // Counts from 1, as the report and the refusal do, hence the n - 1 in the index.
    for (size_t n = 1; n <= lines.size(); ++n) {
      std::string mark = static_cast<int>(n) == refused ? "  <- refused" : "";
      // Extra lines are called ignored only when the file was accepted; after a refusal the
      // listing serves to show the refused line alone.
      if (n > kBbsdevLines && refused == 0) mark = "  (a later version's, ignored)";
      Say("  line " + std::to_string(n) + ": " + lines[n - 1] + mark);
    }
    if (refused > static_cast<int>(lines.size()))
      Say("  line " + std::to_string(refused) + ": (missing)  <- refused");
  }

  // BBSDEV.DRP's deadline (line 11) as written; "" for none or another format.
  std::string Deadline() const {
    // Both meanings of the empty answer are told apart by SayMinutes, which tests the format
    // before it speaks of a deadline.
    if (format_ != BbsdevDrp) return "";
    const std::vector<std::string> lines =
        BbsdevLinesAsRead(Os().files().ReadAll(door.dropFilePath));
    return LineOf(lines, 11);
  }

  void SayMinutes() {
    const int16_t minutes = caller.minutesLeftAtEntry;
    const std::string deadline = Deadline();
    std::string why;
    if (format_ == BbsdevDrp)
      why = deadline.empty() ? " (line 11 sets no deadline: no limit, the most the door shows)"
                             : " (until the deadline " + deadline + ", line 11)";
    Say("Minutes left: " + std::to_string(minutes) + why);
    // Zero and negative minutes both warn. The check still goes on, since the node and the files
    // can be judged without them.
    if (minutes > 0) return;
    std::string fix =
        "The BBS must give the caller time for the door (the minutes left line of "
        "its drop file).";
    // The two formats that work from a moment in time replace the general advice, because no
    // minutes line in the file could be mended there.
    if (format_ == BbsdevDrp)
      fix =
          "The deadline on line 11 has passed: the BBS must write the moment the caller's time "
          "ends, in UTC, or leave the line empty for no limit.";
    if (format_ == GtuserBbs)
      fix = "GTUSER.BBS counts from the time it was written (" + caller.logonTime + " on " +
            caller.lastCallDate +
            "): the BBS writes it as it opens the door; an older file is left from another call.";
    Warn(
        "The caller has no minutes left: the call would end at once with \"Sorry, but your "
        "time has expired!\".",
        fix);
  }

  void SayNode() {
    // Relies on lines_ from SayCall and on configLines_ from DropPathAsWritten, so both must have
    // run.
    if (NodeGiven(format_, lines_, door.dropFilePath, configLines_)) {
      Say("Node: " + std::to_string(caller.nodeNumber));
      return;
    }
    Say("Node: " + std::to_string(caller.nodeNumber) + " (" + FactsOf(format_).name +
        " names no node: every node's door is node " + std::to_string(caller.nodeNumber) +
        " on the status line and its attach socket).");
  }

  void SayWrittenBack() {
    const std::string& path = door.dropFilePath;
    std::string files;
    // An empty list stands for a format that is only read. USERINFO.DAT names the DOOR.SYS beside
    // it and not itself, and the PCBoard formats add the caller's record in the users file.
    switch (format_) {
      case UserinfoDat:
        files = OnDisk(DoorSysBeside(path));
        break;
      case PcboardSys:
        files = shownPath_ + " and the caller's record in " + OnDisk(caller.usersFilePath);
        break;
      case UsersSys:
        files = shownPath_ + ", the PCBOARD.SYS beside it and the caller's record in " +
                OnDisk(caller.usersFilePath);
        break;
      case ChainTxt:
      case GtuserBbs:
      case Door32Sys:
        break;
      case BbsdevDrp:
        Say("Writes back: nothing. BBSDEV.DRP is only read: no BBS reads it after a door.");
        return;
      default:
        files = shownPath_;
    }
    Say("Writes back: " + (files.empty() ? "nothing (the file is only read)." : files + "."));
  }

  void SayScoreDirectory() {
    // Tested on the current directory, so the answer holds for a call only if the BBS starts the
    // door from the same place and as the same user.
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
  // The drop file's text lines, loaded by SayCall; empty before that and for the formats with no
  // deciding line.
  std::vector<std::string> lines_;
  // The drop file's path for messages only; files are opened by door.dropFilePath.
  std::string shownPath_;
  size_t configLines_ = 0;
  // Set by CannotTell and weighed against the warnings at the end of Run.
  bool unknown_ = false;
};

}  // namespace

// The order of the two locals matters: swap is destroyed first, so the real platform is back
// before the view goes. The view must also be built before the swap, while Os() still gives the
// real one. The door and caller records keep what the check read into them.
CheckReport RunCheck() {
  CheckPlatform view(Os());
  PlatformSwap swap(view);
  return Checker().Run();
}
