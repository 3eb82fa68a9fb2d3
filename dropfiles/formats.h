// The text drop-file formats, one reader and one writer each. A reader sets
// door.dropFormat, checks that its file is there (CheckDropFile), reads its lines
// and stores them; a writer makes the lines and replaces the file with them.
// Both work on door.dropFilePath. The Store / Lines halves are the pure parts:
// lines into the caller record (and door state), and the record into the lines
// to write back. Lines kept only to be written back are held in caller.keptLines,
// as read.
//
// Values are not checked: a missing line is "", a line without a number 0.
#pragma once

#include <string>
#include <vector>

// DOOR.SYS: up to 52 lines. Line 1 not exactly COM1: .. COM4: makes the call
// local. Written back with 32 lines, up to 37 while lines 33..37 are not empty,
// or all 52.
void ReadDoorSys();
void WriteDoorSys();
void StoreDoorSys(const std::vector<std::string>& lines);
std::vector<std::string> DoorSysLines();

// DORINFOx.DEF: 13 lines; the node is the digit in the file name (at least 1).
void ReadDorinfoDef();
void WriteDorinfoDef();
void StoreDorinfoDef(const std::vector<std::string>& lines, const std::string& path);
std::vector<std::string> DorinfoDefLines();

// CALLINFO.BBS: 36 lines; line 2 is a speed code.
void ReadCallinfoBbs();
void WriteCallinfoBbs();
void StoreCallinfoBbs(const std::vector<std::string>& lines);
std::vector<std::string> CallinfoBbsLines();

// SFDOORS.DAT: up to 33 lines; TRUE / FALSE flags, the logon time in seconds.
void ReadSfdoorsDat();
void WriteSfdoorsDat();
void StoreSfdoorsDat(const std::vector<std::string>& lines);
std::vector<std::string> SfdoorsDatLines();

// CHAIN.TXT, read only (29 lines).
void ReadChainTxt();
void StoreChainTxt(const std::vector<std::string>& lines);

// USERINFO.DAT, read only (19 lines), after the DOOR.SYS beside it; its values
// go back through that DOOR.SYS.
void ReadUserinfoDat();
void StoreUserinfoDat(const std::vector<std::string>& lines);

// GTUSER.BBS, read only: one line of blank-separated fields. The COM port and
// node come from configuration lines 5 and 6 (ReadGtuserConfigLines, before the
// reader). A line with fewer than nine blanks is RuntimeError 5.
void ReadGtuserConfigLines();
void ReadGtuserBbs();
void StoreGtuserBbs(const std::string& line);

// TRIBBS.SYS: 18 lines, not trimmed except where a line is a flag.
void ReadTribbsSys();
void WriteTribbsSys();
void StoreTribbsSys(const std::vector<std::string>& lines);
std::vector<std::string> TribbsSysLines();

// DOOR32.SYS, read only (11 lines). Comm type 0 (line 1) is a local call; 1 and 2
// hand over the descriptor of line 2 as the caller's line (door.commType,
// door.lineHandle). Emulation 1 and above (line 10) gives ANSI and colour.
void ReadDoor32Sys();
void StoreDoor32Sys(const std::vector<std::string>& lines);
