/*
 * Turns the configured path into a format, runs that format's reader to fill the caller and door
 * records, and later runs the writer that door.dropFormat selects. ReadFormatLines leaves behind
 * what the writing side needs, the format and, for text formats that are written back, the style
 * of line ends, so a read has to come before a write. Both directions keep a running location
 * number, so a failure that carries none is reported under the format being worked on.
 */
#include "dropfiles/drop_file.h"

#include <iterator>
#include <new>

#include "dropfiles/bbsdev_drp.h"
#include "dropfiles/drop_rules.h"
#include "dropfiles/formats.h"
#include "dropfiles/pcboard.h"
#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "serial/pause.h"

namespace {

// USERINFO.DAT stands beside the DOOR.SYS that carries the call: the path points
// there while that file is read or written, and back afterwards.
class DoorSysBesideUserinfo {
 public:
  // saved_ takes the path before the body replaces it: C:\BBS\USERINFO.DAT is kept while
  // door.dropFilePath becomes C:\BBS\DOOR.SYS.
  DoorSysBesideUserinfo() : saved_(door.dropFilePath) { door.dropFilePath = DoorSysBeside(saved_); }
  // Runs when a reader or writer throws too, so a handler further down that puts door.dropFilePath
  // in its message names USERINFO.DAT again.
  ~DoorSysBesideUserinfo() { door.dropFilePath = saved_; }
  DoorSysBesideUserinfo(const DoorSysBesideUserinfo&) = delete;
  DoorSysBesideUserinfo& operator=(const DoorSysBesideUserinfo&) = delete;

 private:
  std::string saved_;
};

// The formats by the end of the path that names them, in the order the
// configuration error lists them; a new format is known by its row here.
struct NamedFormat {
  DropFormat format;
  const char* name;  // as the sysop reads it
  const char* end;   // the path ends so; nullptr: "DORINFO" among its last 12
};

constexpr NamedFormat kNamedFormats[] = {
    {UsersSys, "USERS.SYS", "USERS.SYS"},
    {PcboardSys, "PCBOARD.SYS", "PCBOARD.SYS"},
    {DoorSys, "DOOR.SYS", "DOOR.SYS"},
    {CallinfoBbs, "CALLINFO.BBS", "CALLINFO.BBS"},
    {UserinfoDat, "USERINFO.DAT", "USERINFO.DAT"},
    {DorinfoDef, "DORINFOx.DEF", nullptr},
    {SfdoorsDat, "SFDOORS.DAT", "SFDOORS.DAT"},
    {ChainTxt, "CHAIN.TXT", "CHAIN.TXT"},
    {GtuserBbs, "GTUSER.BBS", "GTUSER.BBS"},
    {TribbsSys, "TRIBBS.SYS", "TRIBBS.SYS"},
    {Door32Sys, "DOOR32.SYS", "DOOR32.SYS"},
    {BbsdevDrp, "BBSDEV.DRP", "BBSDEV.DRP"},
};

[[noreturn]] void ConfigurationError() {
  std::vector<std::string> texts = {
      "Configuration error!  You must specify the path to one of the following:"};
  std::string all;
  for (const std::string& line : KnownFormatLines()) {
    texts.push_back(line);
    // The same names in one line for the sysop's message; the local screen gets them line by line
    // from texts.
    all += (all.empty() ? "" : " ") + line;
  }
  Os().TellSysop("configuration error: the drop file the configuration's first line names, " +
                 door.dropFilePath + ", is none of the known formats: " + all);
  Console& console = Os().console();
  console.Beep();
  console.NewLine();
  for (const std::string& text : texts) {
    console.Print(text);
    console.NewLine();
  }
  Pause(3);
  throw ProgramEnd{0};
}

// The error handler of the readers and the writers: the failure's own location
// when it carries one, else the number of the file being worked on.
[[noreturn]] void DropFileFailure(const RuntimeError& error, int16_t location) {
  RuntimeError located = error;
  // Zero means that no location was set; a number given nearer the failure wins over the format's.
  if (located.location == 0) located.location = location;
  ReportRuntimeError(located);
}

// The location goes out by reference because an exception discards a return value: the caller's
// handler reads whatever number was set last.
void ReadChosenFormat(int16_t& location) {
  switch (ChosenDropFormat()) {
    case PcboardSys:
      location = 50;
      ReadPcboardSys();
      break;
    case UsersSys:
      ReadUsersSys();
      break;
    case DoorSys:
      location = 30;
      ReadDoorSys();
      break;
    case CallinfoBbs:
      location = 20;
      ReadCallinfoBbs();
      break;
    case ChainTxt:
      location = 130;
      ReadChainTxt();
      break;
    case DorinfoDef:
      location = 40;
      ReadDorinfoDef();
      break;
    case SfdoorsDat:
      location = 120;
      ReadSfdoorsDat();
      break;
    case UserinfoDat:
      location = 30;
      {
        // The inner braces put the path back before ReadUserinfoDat runs. USERINFO.DAT comes
        // second so that its fields win over those of DOOR.SYS and door.dropFormat ends as
        // UserinfoDat, which WriteDropFile relies on.
        DoorSysBesideUserinfo doorSys;
        ReadDoorSys();
      }
      location = 75;
      ReadUserinfoDat();
      break;
    case GtuserBbs:
      location = 45;
      ReadGtuserConfigLines();
      ReadGtuserBbs();
      break;
    case TribbsSys:
      location = 73;
      ReadTribbsSys();
      break;
    case Door32Sys:
      location = 140;
      ReadDoor32Sys();
      break;
    case BbsdevDrp:
      location = 150;
      ReadBbsdevDrp();
      break;
    // NoDropFile ends here, and the call does not return, so a normal return means that a reader
    // has run.
    default:
      ConfigurationError();
  }
}

}  // namespace

// The path must end in the 12 characters of USERINFO.DAT. C:\BBS\USERINFO.DAT has 19, so Left
// keeps the 7 of "C:\BBS\", separator included.
std::string DoorSysBeside(const std::string& userinfoPath) {
  return Left(userinfoPath, userinfoPath.size() - 12) + "DOOR.SYS";
}

DropFormat DropFormatOfPath(const std::string& path) {
  for (const NamedFormat& known : kNamedFormats) {
    // The ends are compared case by case and without a separator, so MYDOOR.SYS counts as
    // DOOR.SYS. The window of 12 is as long as DORINFO1.DEF, which keeps a directory called
    // DORINFO from matching: C:\DORINFO\X.DEF leaves "ORINFO\X.DEF".
    if (known.end != nullptr ? EndsWith(path, known.end) : Contains(Right(path, 12), "DORINFO"))
      return known.format;
  }
  return NoDropFile;
}

DropFormat ChosenDropFormat() {
  return door.dropFileFromEnvironment ? BbsdevDrp : DropFormatOfPath(door.dropFilePath);
}

std::vector<std::string> KnownFormatLines() {
  constexpr size_t kWidth = 76;  // the local screen's 80 columns, a margin left
  constexpr size_t kCount = std::size(kNamedFormats);
  // Starts with one empty line so that back() is valid for the first name.
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < kCount; ++i) {
    bool last = i + 1 == kCount;
    // "or " is part of the last word, so a line break cannot part it from its name.
    std::string word = (last ? "or " : "") + std::string(kNamedFormats[i].name) + (last ? "." : ",");
    // The 1 is the blank between two names. The first six names with their commas make 75
    // characters; SFDOORS.DAT would bring that to 88, so it opens the second line.
    if (!lines.back().empty() && lines.back().size() + 1 + word.size() > kWidth) lines.emplace_back();
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += word;
  }
  return lines;
}

void ReadDropFileUnreported() {
  int16_t location = 0;
  try {
    ReadChosenFormat(location);
    // The names go onto other callers' screens (the top ten): no terminal
    // command may ride along in them.
    for (std::string* name :
         {&caller.userName, &caller.firstName, &caller.lastName, &caller.aliasName})
      BlankControlCharacters(*name);
  } catch (RuntimeError& error) {
    // The handler holds the error by reference and rethrows the same object, so the location
    // filled in here travels with it.
    if (error.location == 0) error.location = location;
    throw;
  } catch (const std::bad_alloc&) {
    ThrowRuntimeError(7, "out of memory reading " + door.dropFilePath, location);
  }
}

void ReadDropFile() {
  try {
    ReadDropFileUnreported();
  } catch (const RuntimeError& error) {
    // The location has been settled by ReadDropFileUnreported, so the error is reported as it
    // comes.
    ReportRuntimeError(error);
  }
}

bool WriteDropFile() {
  int16_t location = 0;
  try {
    // Goes by the format the reader recorded, not by the path.
    switch (door.dropFormat) {
      case PcboardSys:
        location = 50;
        WritePcboardSys();
        break;
      case UsersSys:
        WriteUsersSys();
        break;
      case DoorSys:
        location = 30;
        WriteDoorSys();
        break;
      case CallinfoBbs:
        location = 20;
        WriteCallinfoBbs();
        break;
      case DorinfoDef:
        location = 40;
        WriteDorinfoDef();
        break;
      case SfdoorsDat:
        location = 120;
        WriteSfdoorsDat();
        break;
      case UserinfoDat: {
        location = 30;
        // Lives to the end of this case's block, so WriteDoorSys sees the DOOR.SYS path. The
        // number is 30 because DOOR.SYS is the file being written.
        DoorSysBesideUserinfo doorSys;
        WriteDoorSys();
        break;
      }
      case TribbsSys:
        location = 73;
        WriteTribbsSys();
        break;
      case ChainTxt:
      case GtuserBbs:
      case Door32Sys:
      // Having nothing to write counts as success; just the default case returns false.
      case BbsdevDrp:
        break;
      default:
        return false;
    }
  } catch (const RuntimeError& error) {
    DropFileFailure(error, location);
  } catch (const std::bad_alloc&) {
    ReportRuntimeError({.errorNumber = 7,
                        .location = location,
                        .detail = "out of memory writing " + door.dropFilePath});
  }
  return true;
}

void CheckDropFile(const std::string& path, int16_t number) {
  if (Os().files().Exists(path)) return;
  Console& console = Os().console();
  // The ANSI sequence that erases the display.
  console.Write("\x1b[2J");
  console.Beep();
  console.SetColour(12, 0);
  console.MoveCursor(19, 20);
  console.Print("Error reading System File!!");
  PauseOrLocalKey(3);
  ReportRuntimeError({.errorNumber = 53,
                      .location = number,
                      .detail = "no drop file " + path +
                                " (check the configuration's first line and where the BBS "
                                "writes its drop file)"});
}

TextLines ReadDropText(const std::string& path, int16_t maxLines, bool trim) {
  TextLines text = SplitTextLines(Os().files().ReadAll(path));
  // Replaces the lines alone; the line-end style that SplitTextLines found stays in the result.
  text.lines = DropLinesFrom(text, maxLines, trim);
  return text;
}

std::vector<std::string> ReadDropLines(const std::string& path, int16_t maxLines) {
  return ReadDropText(path, maxLines, true).lines;
}

std::vector<std::string> ReadFormatLines(DropFormat format, int16_t number, int16_t maxLines,
                                         bool trim) {
  door.dropFormat = format;
  CheckDropFile(door.dropFilePath, number);
  TextLines text = ReadDropText(door.dropFilePath, maxLines, trim);
  // CHAIN.TXT, GTUSER.BBS and DOOR32.SYS go back as they are; USERINFO.DAT goes back
  // through its DOOR.SYS, whose line ends count.
  if (format != ChainTxt && format != GtuserBbs && format != UserinfoDat && format != Door32Sys)
    caller.dropLineEnd = text.lineEnd;
  // A member of a local is not moved on return by itself; without std::move the whole vector would
  // be copied.
  return std::move(text.lines);
}

void WriteDropLines(const std::string& path, const std::vector<std::string>& lines) {
  Os().files().Replace(path, JoinTextLines(lines, caller.dropLineEnd));
}
