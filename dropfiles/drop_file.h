// The drop file: which format the configured path names, the reader that fills
// the caller record at start-up and the writer that gives it back at exit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "records/drop_format.h"

// The format an upper-cased drop-file path names by its end (DORINFOx.DEF: "DORINFO"
// among its last 12 characters); NoDropFile when none fits. No two formats'
// ends fit one path.
DropFormat DropFormatOfPath(const std::string& path);
// The format start-up reads: BBSDEV.DRP when the BBSDEV_DRP variable named the
// file (door.dropFileFromEnvironment), else the one its path names.
DropFormat ChosenDropFormat();
// Every known format's name, as many to a line as 76 columns hold, the last
// after "or " and ended by ".": the lines of the configuration error.
std::vector<std::string> KnownFormatLines();
// The DOOR.SYS that carries a USERINFO.DAT call: the one beside it.
std::string DoorSysBeside(const std::string& userinfoPath);
// Picks the format (ChosenDropFormat) and runs its reader. A path
// that names none of the formats shows the configuration error on the local
// screen and ends the program (ProgramEnd 0). USERINFO.DAT first reads the
// DOOR.SYS beside it; GTUSER.BBS first takes configuration lines 5 and 6.
// A run-time failure inside a reader ends in ErrorReport with its error number
// and the format's number (the one CheckDropFile gets: DOOR.SYS 30 ...); running
// out of memory on a huge file is error 7. A BBSDEV.DRP that breaks its rules
// throws BbsdevRefusal (dropfiles/bbsdev_drp.h) for start-up to show.
void ReadDropFile();
// The same, but a run-time failure is thrown on (its location set as above)
// instead of reported. The ends that show their own screen still end the program.
void ReadDropFileUnreported();
// Runs the writer of door.dropFormat; false when the format has no writer at all
// (outside 1..11), so the caller can report "Error writing System File!!".
// CHAIN.TXT, GTUSER.BBS, DOOR32.SYS and BBSDEV.DRP write nothing; USERINFO.DAT writes the DOOR.SYS
// beside it. A run-time failure ends in ErrorReport like the readers'.
bool WriteDropFile();
// Ends the program through the error report (53, number) when `path` is missing,
// after "Error reading System File!!" on the local screen.
void CheckDropFile(const std::string& path, int16_t number);
// Lines 1..maxLines of a text drop file, blanks trimmed; missing lines are "".
// CR LF, LF and CR all end a line.
std::vector<std::string> ReadDropLines(const std::string& path, int16_t maxLines);
// The same, trimmed or not, with the style of the file's line ends.
TextLines ReadDropText(const std::string& path, int16_t maxLines, bool trim);
// How each text reader starts: door.dropFormat = format, CheckDropFile(door.
// dropFilePath, number), then the lines as ReadDropText gives them. A format that
// is written back keeps the file's line ends in caller.dropLineEnd for its writer.
std::vector<std::string> ReadFormatLines(DropFormat format, int16_t number, int16_t maxLines,
                                         bool trim = true);
// Replaces the drop file with the lines, each ended as caller.dropLineEnd says.
// The new file is written beside the old one and renamed over it, so a failure
// half-way leaves the BBS the file it had.
void WriteDropLines(const std::string& path, const std::vector<std::string>& lines);
