// Door start-up: command line, configuration file, drop file, mode, line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text.h"  // SplitDropFileOption
#include "records/config_file.h"

// Runs once, first thing. Ends the program (ProgramEnd) for an old DOS, a missing
// configuration name, a drop file of no known format; a configuration file that
// cannot be read or has fewer than four lines goes to the run-time error report.
void DoorStartup();
// Asks the caller's terminal for its cursor position: any answer with a "[" in
// it within the two-second pause sets ansiOn; the pause ends as soon as the
// complete report (ESC [ row ; column R) is in. The rest of the answer is not
// left for the caller's input, even when it trickles in after the pause. When
// this turns ansiOn on, the caller, whose screen start-up cleared with a form
// feed, gets the ANSI clear, and the status line is drawn again.
void ProbeAnsi();
// Opens the caller's line as start-up does: through the FOSSIL stand-in (with the
// "Fossil driver not initialized!" notice when it does not answer) or directly;
// a line DOOR32.SYS hands over by descriptor first (serial/line_select.h). At
// start-up, a handed-over line that cannot be used (RuntimeError 68, its detail
// naming the handle) or a comm type the door does not know ends in StartupFailure.
void OpenCallerLine();
void DosVersion(int16_t& major, int16_t& minor);

// The configuration file's name: the first word of the command line.
std::string ConfigurationName();
// Reads the configuration file as start-up does: door.dropFilePath from line 1
// (or the --dropfile option), the BBS's and the sysop's names from lines 2..4,
// the file left open after them. RuntimeError when it cannot be read (53 ...) or
// has fewer than four lines (62).
void ReadConfiguration(const std::string& configName);
// After the drop file: the first name from the user name where the file gave
// none, and local mode from the speed.
void SettleCaller();
// A start-up failure on the local screen: the error screen, the lines, a pause,
// the end (ProgramEnd 0). The sysop is told `told` in one line (Platform::TellSysop),
// or the lines joined when it is empty.
[[noreturn]] void StartupFailure(const std::vector<std::string>& lines,
                                 const std::string& told = {});

// The configuration file is left open after the door's lines
// (records/config_file.h).

// True when `word` stands as a whole blank-separated word of the (upper-cased)
// command line.
bool CommandLineHas(const std::string& word);

// Large letters on the local screen from the PC 8x8 font (plain text at the place
// when no font could be read).
void BigBanner(const std::string& bannerText, const std::string& fill, int16_t top, int16_t left,
               int16_t attribute);
// The local error screen: cleared, a beep, "ERROR!" in large blinking white-on-red
// letters of "#" at row 8, column 20, and the cursor at row 20, column 20.
void ErrorScreen();
void MakeAttribute(int16_t foreground, int16_t background, int16_t& attribute);
