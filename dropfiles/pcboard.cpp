#include "dropfiles/pcboard.h"

#include "dropfiles/drop_file.h"
#include "dropfiles/pcboard_records.h"
#include "platform/platform.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "serial/pause.h"

namespace {

constexpr size_t kPcboardDatLines = 119;
constexpr size_t kUsersFileLine = 29;

std::string WithoutLast(const std::string& s, size_t count) {
  return s.size() > count ? s.substr(0, s.size() - count) : std::string();
}

// USERS.SYS has its PCBOARD.SYS in the same directory.
std::string CompanionPcboardSys() {
  return WithoutLast(door.dropFilePath, 9) + "PCBOARD.SYS";
}

void ReadPcboardDat(DropFormat format) {
  const std::string path = PcboardDatPath(format);
  const TextLines dat = ReadTextFile(path);
  if (dat.lines.size() < kPcboardDatLines) ThrowRuntimeError(62, path);
  caller.usersFilePath = dat.lines[kUsersFileLine - 1];
}

// Where the caller's record starts. Record numbers count from 1; one that lies
// outside the file is refused rather than read as blank or written past the end.
int64_t UsersRecordOffset() {
  if (caller.userRecordNumber < 1)
    ThrowRuntimeError(63, "users record " + std::to_string(caller.userRecordNumber));
  return static_cast<int64_t>(caller.userRecordNumber - 1) *
         static_cast<int64_t>(kUsersRecordLength);
}

void ReadUsersRecord(DropFormat format) {
  const int64_t offset = UsersRecordOffset();
  const std::string record = Os().files().ReadAt(caller.usersFilePath, offset, kUsersRecordLength);
  if (record.empty())
    ThrowRuntimeError(
        63, caller.usersFilePath + " has no record " + std::to_string(caller.userRecordNumber));
  TakeUsersRecord(record, format);
}

// Everything that can refuse the write is checked before the first byte goes out.
void WriteUsersRecord() {
  const std::string record = UsersRecordToWrite();
  const int64_t offset = UsersRecordOffset();
  FileSystem& files = Os().files();
  if (files.Size(caller.usersFilePath) < offset + static_cast<int64_t>(record.size()))
    ThrowRuntimeError(
        63, caller.usersFilePath + " has no record " + std::to_string(caller.userRecordNumber));
  files.WriteAt(caller.usersFilePath, offset, record);
}

// Writes `record` as record 1 of the file; whatever the file holds after it
// (PCBoard keeps more records behind USERS.SYS) goes back unchanged.
void ReplaceFirstRecord(const std::string& path, std::string record) {
  FileSystem& files = Os().files();
  if (files.Exists(path)) {
    const int64_t size = files.Size(path);
    const int64_t length = static_cast<int64_t>(record.size());
    if (size > length) record += files.ReadAt(path, length, static_cast<size_t>(size - length));
  }
  files.Replace(path, record);
}

[[noreturn]] void EndForUnreadablePcboardSys() {
  Console& console = Os().console();
  console.Beep();
  console.Print("Error reading PCBOARD.SYS");
  console.NewLine();
  PauseOrLocalKey(4);
  throw ProgramEnd{0};
}

}  // namespace

std::string PcboardDatPath(DropFormat format) {
  const std::optional<std::string> env = Os().GetEnv("PCBDAT");
  if (env && !env->empty()) return *env;
  // door.dropFilePath is already trimmed at start-up.
  if (format == PcboardSys) return WithoutLast(door.dropFilePath, 3) + "DAT";
  return WithoutLast(door.dropFilePath, 9) + "PCBOARD.DAT";
}

void ReadPcboardSys() {
  door.dropFormat = PcboardSys;
  CheckDropFile(door.dropFilePath, 50);
  if (!TakePcboardSys(Os().files().ReadAt(door.dropFilePath, 0, kPcboardSysLength), PcboardSys))
    throw ProgramEnd{0};
  ReadPcboardDat(PcboardSys);
  ReadUsersRecord(PcboardSys);
}

void ReadUsersSys() {
  door.dropFormat = UsersSys;
  const std::string companion = CompanionPcboardSys();
  FileSystem& files = Os().files();
  if (!files.Exists(companion) || files.Size(companion) < static_cast<int64_t>(kPcboardSysLength))
    EndForUnreadablePcboardSys();
  if (!TakePcboardSys(files.ReadAt(companion, 0, kPcboardSysLength), UsersSys)) throw ProgramEnd{0};
  ReadPcboardDat(UsersSys);
  ReadUsersRecord(UsersSys);
  TakeUsersSys(files.ReadAt(door.dropFilePath, 0, kUsersSysLength));
}

void WritePcboardSys() {
  WriteUsersRecord();
  ReplaceFirstRecord(door.dropFilePath, PcboardSysToWrite(PcboardSys));
}

void WriteUsersSys() {
  WriteUsersRecord();
  ReplaceFirstRecord(CompanionPcboardSys(), PcboardSysToWrite(UsersSys));
  ReplaceFirstRecord(door.dropFilePath, UsersSysToWrite(TimeText()));
}
