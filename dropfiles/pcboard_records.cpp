/*
 * Converts the three fixed-length PCBoard records between raw bytes and the global caller and door
 * state. A Take function checks the length, keeps a copy of the record in caller and picks its
 * fields from that copy. The matching ToWrite function starts from the kept copy and overwrites
 * chosen fields, so the other bytes go back as they came. A Take must therefore run before its
 * ToWrite, or those other bytes are zeros. With USERS.SYS, the values TakeUsersSys stores also end
 * up in the users record through UsersRecordToWrite.
 */
#include "dropfiles/pcboard_records.h"

#include <cstdint>

#include "dropfiles/drop_rules.h"
#include "platform/errors.h"
#include "records/caller_record.h"
#include "records/door_state.h"

namespace {

// The helpers below index without a bounds check, so a Take function must call this before it
// reads a field.
void RequireLength(std::string_view record, size_t length, const char* what) {
  if (record.size() < length) ThrowRuntimeError(62, std::string(what) + " record too short");
}

// char may be signed: without the cast a byte of 0xFF would become -1 and its sign bits would
// spoil the OR in Int16At.
uint8_t ByteAt(std::string_view r, size_t offset) {
  return static_cast<uint8_t>(r[offset]);
}

// The low byte comes first: D4 FE is 0xFED4, which as a signed value is -300.
int16_t Int16At(std::string_view r, size_t offset) {
  const uint16_t v = static_cast<uint16_t>(ByteAt(r, offset) | (ByteAt(r, offset + 1) << 8));
  return static_cast<int16_t>(v);
}

int32_t Int32At(std::string_view r, size_t offset) {
  uint32_t v = 0;
  // Runs i from 3 down to 0, highest byte first. The test comes before the decrement, so the
  // unsigned index is never used after wrapping.
  for (size_t i = 4; i-- > 0;) v = (v << 8) | ByteAt(r, offset + i);
  return static_cast<int32_t>(v);
}

void PutByte(std::string& r, size_t offset, int32_t value) {
  r[offset] = static_cast<char>(static_cast<uint32_t>(value) & 0xFF);
}

// Takes 32 bits and stores the low 16 without a range check: 0x12345 is stored as 45 23.
void PutInt16(std::string& r, size_t offset, int32_t value) {
  PutByte(r, offset, value);
  PutByte(r, offset + 1, static_cast<int32_t>(static_cast<uint32_t>(value) >> 8));
}

void PutInt32(std::string& r, size_t offset, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (size_t i = 0; i < 4; ++i)
    PutByte(r, offset + i, static_cast<int32_t>((v >> (8 * i)) & 0xFF));
}

std::string TextAt(std::string_view r, size_t offset, size_t width) {
  return std::string(r.substr(offset, width));
}

// Blank-padded or cut to the field's width.
void PutText(std::string& r, size_t offset, size_t width, std::string_view text) {
  // Assigns in place, so the record keeps its length and the later offsets stay right. An empty
  // text blanks the whole field.
  for (size_t i = 0; i < width; ++i) r[offset + i] = i < text.size() ? text[i] : ' ';
}

// USERS.SYS text ends in NUL; a NUL reads as a blank.
std::string TrimmedWithoutNuls(std::string_view r, size_t offset, size_t width) {
  std::string s = TextAt(r, offset, width);
  // Must come before the trim, which strips blanks but not NULs. The text is not cut at the first
  // NUL: bytes behind it stay part of the value.
  for (char& c : s)
    if (c == '\0') c = ' ';
  return TrimBlanks(s);
}

int16_t FlagAt(std::string_view r, size_t offset) {
  return TextAt(r, offset, 2) == "-1" ? -1 : 0;
}

// A flag in a two-character field: its number, with a leading blank unless negative.
std::string FlagField(int16_t flag) {
  return flag < 0 ? std::to_string(flag) : " " + std::to_string(flag);
}

// MM-DD-YY as taken from the users file; anything else was not a date to turn back.
bool IsCallDate(const std::string& date) {
  // Blank or short dates fail here: a blank field was stored as "--" and "9312" as "12--93".
  // Digits are not checked, so "CD-EF-AB" passes and turns back into the same six letters.
  return date.size() == 8 && date[2] == '-' && date[5] == '-';
}

// A 32-bit count of which the door keeps only the low 16 bits: written back
// sign-extended when the door changed it, else left whole, so that a count
// beyond 32767 is not cut down.
void PutCount(std::string& r, size_t offset, int32_t count) {
  // With 0x00012345 in the record the door holds 0x2345; while that is unchanged all four bytes
  // stay. A new value of -7 is written as F9 FF FF FF.
  if (Int16At(r, offset) != count) PutInt32(r, offset, count);
}

}  // namespace

bool TakePcboardSys(std::string_view record, DropFormat format) {
  RequireLength(record, kPcboardSysLength, "PCBOARD.SYS");
  caller.pcboardSysRecord = std::string(record.substr(0, kPcboardSysLength));
  // A view into the kept copy, so that string must not be reassigned while r is in use.
  const std::string_view r = caller.pcboardSysRecord;

  door.connectSpeed = UpperCase(TrimBlanks(TextAt(r, 18, 5)));
  door.lockedSpeed = TrimBlanks(TextAt(r, 13, 5));
  // Both speeds and the kept record are already stored here; the other fields still have their
  // earlier values.
  if (door.connectSpeed.empty()) return false;

  // For USERS.SYS the password and user name come from TakeUsersSys instead; minutes used and
  // language are not read at all.
  const bool pcboardSys = format == PcboardSys;
  door.localDisplay = FlagAt(r, 0);
  door.printerOn = FlagAt(r, 2);
  door.pageBell = FlagAt(r, 4);
  door.callerAlarm = FlagAt(r, 6);
  caller.pcbSysopFlag = TrimBlanks(TextAt(r, 8, 1));
  caller.errorCorrecting = TextAt(r, 9, 2) == "-1" ? 1 : 0;
  // Anything but a capital Y counts as no, and the write puts "N" in its place.
  const bool graphics = r[11] == 'Y';
  caller.graphicsText = graphics ? "Y" : "N";
  door.colourOn = graphics ? -1 : 0;
  caller.pcbNodeChat = TextAt(r, 12, 1);
  caller.userRecordNumber = Int16At(r, 23);
  caller.firstName = TrimBlanks(TextAt(r, 25, 15));
  if (pcboardSys) caller.password = TrimBlanks(TextAt(r, 40, 12));
  caller.logonMinute = Int16At(r, 52);
  if (pcboardSys) caller.minutesUsed = Int16At(r, 54);
  caller.logonTime = TextAt(r, 56, 5);
  caller.timeAllowed = Int16At(r, 61);
  // The field counts units of 1024 bytes: 40 gives 40960. Even 32767 units fit 32 bits.
  caller.downloadBytesAllowed = static_cast<int32_t>(Int16At(r, 63)) * 1024;
  if (pcboardSys) {
    caller.pcbLanguage = TextAt(r, 80, 4);
    caller.userName = TrimBlanks(TextAt(r, 84, 25));
  }
  caller.minutesLeftAtEntry = Int16At(r, 109);
  // The node is a raw byte, so the character "1" would be node 49; the port below is a digit
  // character, and a non-digit gives 0.
  caller.nodeNumber = ByteAt(r, 111);
  const char port = r[125];
  door.commPort = port >= '0' && port <= '9' ? static_cast<int16_t>(port - '0') : 0;
  return true;
}

std::string PcboardSysToWrite(DropFormat format) {
  std::string r = caller.pcboardSysRecord;
  // Makes sure that the offsets below exist even when no record was kept.
  r.resize(kPcboardSysLength, '\0');
  PutText(r, 0, 2, FlagField(door.localDisplay));
  PutText(r, 2, 2, FlagField(door.printerOn));
  PutText(r, 4, 2, FlagField(door.pageBell));
  PutText(r, 6, 2, FlagField(door.callerAlarm));
  PutText(r, 8, 1, caller.pcbSysopFlag);
  PutText(r, 11, 1, caller.graphicsText);
  PutText(r, 12, 1, caller.pcbNodeChat);
  PutInt16(r, 54, caller.minutesUsed);
  // Whole units only, a remainder is lost: 41000 bytes become 40.
  PutInt16(r, 63, caller.downloadBytesAllowed / 1024);
  if (format == PcboardSys) PutText(r, 80, 4, TrimBlanks(caller.pcbLanguage));
  // This offset was read into caller.minutesLeftAtEntry but is written from door.minutesLeft,
  // which must be current by now.
  PutInt16(r, 109, door.minutesLeft);
  return r;
}

void TakeUsersRecord(std::string_view record, DropFormat format) {
  RequireLength(record, kUsersRecordLength, "users file");
  caller.usersRecord = std::string(record.substr(0, kUsersRecordLength));
  const std::string_view r = caller.usersRecord;
  const bool pcboardSys = format == PcboardSys;

  if (pcboardSys) {
    caller.city = TrimBlanks(TextAt(r, 25, 24));
    caller.dataPhone = TrimBlanks(TextAt(r, 61, 13));
    caller.homePhone = TrimBlanks(TextAt(r, 74, 13));
  }
  const std::string yymmdd = TrimBlanks(TextAt(r, 87, 6));
  // "931231" becomes "12-31-93". Mid gives "" past the end, so a short field yields a short date
  // instead of an error.
  caller.lastCallDate = Mid(yymmdd, 3, 2) + "-" + Mid(yymmdd, 5, 2) + "-" + Mid(yymmdd, 1, 2);
  if (pcboardSys) {
    caller.expertMode = TextAt(r, 98, 1);
    caller.defaultProtocol = TextAt(r, 99, 1);
  }
  caller.lastNewFilesScan = TextAt(r, 101, 6);
  if (pcboardSys) {
    caller.securityLevel = ByteAt(r, 107);
    caller.timesOn = Int16At(r, 108);
    caller.screenLength = ByteAt(r, 110);
    caller.totalUploads = Int16At(r, 111);
    caller.totalDownloads = Int16At(r, 113);
    caller.userComment = TextAt(r, 123, 30);
    // Read here but not put back by UsersRecordToWrite.
    caller.elapsedTimeOn = Int16At(r, 183);
  }
  caller.expirationDate = TextAt(r, 185, 6);
}

std::string UsersRecordToWrite() {
  // Both checks stand before any work, so a caller that writes files afterwards has not touched
  // them yet. USERS.SYS holds a 16-bit level, so a value above 255 can come straight from a file.
  if (caller.securityLevel < 0 || caller.securityLevel > 255)
    ThrowRuntimeError(5, "security level does not fit the users record");
  if (caller.screenLength < 0 || caller.screenLength > 255)
    ThrowRuntimeError(5, "screen length does not fit the users record");

  std::string r = caller.usersRecord;
  r.resize(kUsersRecordLength, '\0');
  PutText(r, 25, 24, caller.city);
  PutText(r, 61, 13, caller.dataPhone);
  PutText(r, 74, 13, caller.homePhone);
  const std::string& date = caller.lastCallDate;
  if (IsCallDate(date))
    PutText(r, 87, 6, date.substr(6, 2) + date.substr(0, 2) + date.substr(3, 2));
  PutText(r, 98, 1, caller.expertMode);
  PutText(r, 99, 1, caller.defaultProtocol);
  PutText(r, 101, 6, caller.lastNewFilesScan);
  PutByte(r, 107, caller.securityLevel);
  PutInt16(r, 108, caller.timesOn);
  PutByte(r, 110, caller.screenLength);
  PutInt16(r, 111, caller.totalUploads);
  PutInt16(r, 113, caller.totalDownloads);
  PutText(r, 123, 30, caller.userComment);
  PutText(r, 185, 6, caller.expirationDate);
  return r;
}

void TakeUsersSys(std::string_view record) {
  RequireLength(record, kUsersSysLength, "USERS.SYS");
  caller.usersSysRecord = std::string(record.substr(0, kUsersSysLength));
  const std::string_view r = caller.usersSysRecord;

  // These widths are one more than those of the same fields in the other two records, leaving room
  // for the closing NUL.
  caller.userName = TrimmedWithoutNuls(r, 40, 26);
  caller.city = TrimmedWithoutNuls(r, 66, 25);
  caller.password = TrimmedWithoutNuls(r, 91, 13);
  caller.dataPhone = TrimmedWithoutNuls(r, 104, 14);
  caller.homePhone = TrimmedWithoutNuls(r, 118, 14);
  // Turned into the letter that the users record stores, so UsersRecordToWrite can use it in both
  // formats.
  caller.expertMode = ByteAt(r, 140) == 1 ? "Y" : "N";
  caller.defaultProtocol = TextAt(r, 141, 1);
  caller.securityLevel = Int16At(r, 145);
  caller.timesOn = Int16At(r, 147);
  caller.screenLength = ByteAt(r, 149);
  caller.totalUploads = Int16At(r, 150);
  caller.totalDownloads = Int16At(r, 152);
  caller.dailyDownloadBytes = Int32At(r, 154);
  caller.userComment = TrimmedWithoutNuls(r, 158, 31);
  caller.elapsedTimeOn = Int16At(r, 220);
  caller.lastConference = Int16At(r, 226);
  caller.totalDownloadBytes = Int32At(r, 228);
  caller.totalUploadBytes = Int32At(r, 232);
  caller.deleteFlag = ByteAt(r, 236);
  caller.messagesRead = Int16At(r, 250);  // the low 16 bits of the 32-bit count
  caller.messagesLeft = Int16At(r, 254);
}

std::string UsersSysToWrite(const std::string& timeNow) {
  std::string r = caller.usersSysRecord;
  r.resize(kUsersSysLength, '\0');
  PutByte(r, 39, 1);
  // "23:04:59" gives "23:04", and padding to six characters adds a blank.
  PutText(r, 134, 6, timeNow.substr(0, 5));
  PutText(r, 141, 1, caller.defaultProtocol);
  PutInt16(r, 145, caller.securityLevel);
  // Not range-checked here; WriteUsersSys builds the users record first, and that refuses a value
  // outside 0..255.
  PutByte(r, 149, caller.screenLength);
  PutInt16(r, 150, caller.totalUploads);
  PutInt16(r, 152, caller.totalDownloads);
  PutInt32(r, 154, caller.dailyDownloadBytes);
  // The sum goes only into the record: with 30 read and an adjustment of -5 it holds 25, and
  // building the record again gives 25 again.
  PutInt16(r, 220, door.sysopTimeAdjust + caller.elapsedTimeOn);
  PutInt16(r, 226, caller.lastConference);
  PutInt32(r, 228, caller.totalDownloadBytes);
  PutInt32(r, 232, caller.totalUploadBytes);
  PutByte(r, 236, caller.deleteFlag);
  PutCount(r, 250, caller.messagesRead);
  PutCount(r, 254, caller.messagesLeft);
  return r;
}
