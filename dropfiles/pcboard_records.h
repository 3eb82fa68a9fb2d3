// The three binary records of the PCBoard formats, taken into the caller record
// and made again for writing back. Pure: bytes in, the global records filled; the
// record kept in `caller`, bytes out. No files are touched here.
//
// Offsets count from 0, int16 and int32 are little-endian signed, a byte is
// unsigned, a text field is blank-padded or cut when written. A record shorter
// than its length is a read past the end of the file (RuntimeError 62); a longer
// one is taken by its first bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dropfiles/drop_file.h"

inline constexpr size_t kPcboardSysLength = 128;
inline constexpr size_t kUsersRecordLength = 400;
inline constexpr size_t kUsersSysLength = 258;

// PCBOARD.SYS for `format` (PcboardSys or UsersSys, which reads fewer fields).
// Keeps the record in caller.pcboardSysRecord. False when the connect-speed field
// is empty: then only the two speeds have been taken and the door ends silently.
bool TakePcboardSys(std::string_view record, DropFormat format);
// The kept PCBOARD.SYS with the written-back fields put in; for UsersSys the
// language extension stays as read.
std::string PcboardSysToWrite(DropFormat format);

// The caller's users-file record; for UsersSys only the date fields are taken.
// Keeps it in caller.usersRecord.
void TakeUsersRecord(std::string_view record, DropFormat format);
// The kept users record with the written-back fields put in. A security level or
// screen length outside 0..255 does not fit its byte: RuntimeError 5.
std::string UsersRecordToWrite();

// USERS.SYS; keeps it in caller.usersSysRecord.
void TakeUsersSys(std::string_view record);
// The kept USERS.SYS updated; `timeNow` is the clock text HH:MM:SS.
std::string UsersSysToWrite(const std::string& timeNow);
