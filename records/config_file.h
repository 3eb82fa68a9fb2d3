// The configuration file as start-up left it: open after the door's four lines,
// so that the GTUSER.BBS reader and the game read the lines that follow, in turn.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Keeps the file's lines, the next one to read being `next`; gives the lines.
const std::vector<std::string>& OpenConfigFile(std::vector<std::string> lines, size_t next);
bool ConfigFileOpen();
// True and the next line while the file has one.
bool ReadConfigLine(std::string& line);
void CloseConfigFile();
