// The PCBoard drop files: PCBOARD.SYS (with PCBOARD.DAT and the users record)
// and USERS.SYS.
//
// The readers take PCBOARD.SYS (for USERS.SYS the one beside it), line 29 of
// PCBOARD.DAT (PCBDAT names it, else it stands beside the drop file) as the
// users-file path, the caller's 400-byte record of that file and, for USERS.SYS,
// USERS.SYS itself; each record is kept whole so that the writers change only
// their own fields. Failures, all thrown as RuntimeError unless said otherwise:
//   - an empty connect speed in PCBOARD.SYS: ProgramEnd at once, no message;
//   - USERS.SYS without a PCBOARD.SYS of 128 bytes beside it: "Error reading
//     PCBOARD.SYS" on the local screen, then ProgramEnd; no file is made;
//   - a file missing 53; PCBOARD.DAT shorter than 119 lines, or a record shorter
//     than its length, 62; a users-record number below 1 or behind the end of
//     the users file 63; a users-file path naming a directory 75.
// The writers refuse before writing anything: a security level or screen length
// outside 0..255 (5), a users record no longer in the file (63). The users
// record is rewritten in place; PCBOARD.SYS and USERS.SYS are replaced whole,
// with any bytes behind their record kept.
#pragma once

#include <string>

#include "records/drop_format.h"

// Where the readers look for PCBOARD.DAT: the path PCBDAT names, else beside
// door.dropFilePath.
std::string PcboardDatPath(DropFormat format);
void ReadPcboardSys();
void ReadUsersSys();
void WritePcboardSys();
void WriteUsersSys();
