#include "dropfiles/drop_file.h"

#include <new>

#include "dropfiles/drop_rules.h"
#include "dropfiles/formats.h"
#include "dropfiles/pcboard.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "records/caller_record.h"
#include "records/door_state.h"

namespace {

// USERINFO.DAT stands beside the DOOR.SYS that carries the call: the path points
// there while that file is read or written, and back afterwards.
class DoorSysBesideUserinfo {
 public:
  DoorSysBesideUserinfo() : saved_(door.dropFilePath) {
    door.dropFilePath = Left(saved_, saved_.size() - 12) + "DOOR.SYS";
  }
  ~DoorSysBesideUserinfo() { door.dropFilePath = saved_; }
  DoorSysBesideUserinfo(const DoorSysBesideUserinfo&) = delete;
  DoorSysBesideUserinfo& operator=(const DoorSysBesideUserinfo&) = delete;

 private:
  std::string saved_;
};

[[noreturn]] void ConfigurationError() {
  Console& console = Os().console();
  console.Beep();
  console.NewLine();
  for (const char* text :
       {"Configuration error!  You must specify the path to one of the following:",
        "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,",
        "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS, or TRIBBS.SYS."}) {
    console.Print(text);
    console.NewLine();
  }
  Pause(3);
  throw ProgramEnd{0};
}

// The error handler of the readers and the writers: the failure's own location
// when it carries one, else the number of the file being worked on.
[[noreturn]] void DropFileFailure(const RuntimeError& error, int16_t location) {
  ReportRuntimeError(error.errorNumber, error.location != 0 ? error.location : location);
}

void ReadChosenFormat(int16_t& location) {
  const std::string& path = door.dropFilePath;
  if (EndsWith(path, "PCBOARD.SYS")) {
    location = 50;
    ReadPcboardSys();
  } else if (EndsWith(path, "USERS.SYS")) {
    ReadUsersSys();
  } else if (EndsWith(path, "DOOR.SYS")) {
    location = 30;
    ReadDoorSys();
  } else if (EndsWith(path, "CALLINFO.BBS")) {
    location = 20;
    ReadCallinfoBbs();
  } else if (EndsWith(path, "CHAIN.TXT")) {
    location = 130;
    ReadChainTxt();
  } else if (Contains(Right(path, 12), "DORINFO")) {
    location = 40;
    ReadDorinfoDef();
  } else if (EndsWith(path, "SFDOORS.DAT")) {
    location = 120;
    ReadSfdoorsDat();
  } else if (EndsWith(path, "USERINFO.DAT")) {
    location = 30;
    {
      DoorSysBesideUserinfo doorSys;
      ReadDoorSys();
    }
    location = 75;
    ReadUserinfoDat();
  } else if (EndsWith(path, "GTUSER.BBS")) {
    location = 45;
    ReadGtuserConfigLines();
    ReadGtuserBbs();
  } else if (EndsWith(path, "TRIBBS.SYS")) {
    location = 73;
    ReadTribbsSys();
  } else {
    ConfigurationError();
  }
}

}  // namespace

void ReadDropFile() {
  int16_t location = 0;
  try {
    ReadChosenFormat(location);
  } catch (const RuntimeError& error) {
    DropFileFailure(error, location);
  } catch (const std::bad_alloc&) {
    ReportRuntimeError(7, location);
  }
}

bool WriteDropFile() {
  int16_t location = 0;
  try {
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
        break;
      default:
        return false;
    }
  } catch (const RuntimeError& error) {
    DropFileFailure(error, location);
  } catch (const std::bad_alloc&) {
    ReportRuntimeError(7, location);
  }
  return true;
}

void CheckDropFile(const std::string& path, int16_t number) {
  if (Os().files().Exists(path)) return;
  Console& console = Os().console();
  console.Write("\x1b[2J");
  console.Beep();
  console.SetColour(12, 0);
  console.MoveCursor(19, 20);
  console.Print("Error reading System File!!");
  PauseOrLocalKey(3);
  ReportRuntimeError(53, number);
}

TextLines ReadDropText(const std::string& path, int16_t maxLines, bool trim) {
  TextLines text = SplitTextLines(Os().files().ReadAll(path));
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
  // CHAIN.TXT and GTUSER.BBS go back as they are; USERINFO.DAT goes back
  // through its DOOR.SYS, whose line ends count.
  if (format != ChainTxt && format != GtuserBbs && format != UserinfoDat)
    caller.dropLineEnd = text.lineEnd;
  return std::move(text.lines);
}

void WriteDropLines(const std::string& path, const std::vector<std::string>& lines) {
  Os().files().Replace(path, JoinTextLines(lines, caller.dropLineEnd));
}
