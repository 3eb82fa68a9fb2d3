// Small text helpers shared by every layer. The door's texts are 8-bit PC
// characters; only the ASCII letters have a case.
#pragma once

#include <string>
#include <string_view>

std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// Leading and trailing blanks (the space character only) removed.
std::string TrimBlanks(std::string_view text);
// True when `word` stands as a whole blank-separated word of `line`, letters
// compared in upper case ("FD" in "node1.cfg fd", never in "/srv/fdoors").
bool HasWholeWord(std::string_view line, std::string_view word);

// The command line's `--dropfile=PATH` or `--dropfile PATH` (the option's letters
// in any case), which stands in for line 1 of the configuration file. `rest` is
// the command line without it, for every other word the door looks for, so that
// a path holding LOCAL, FD or "/" changes nothing; without the option the whole
// command line. The path ends at the next blank.
struct DropFileOption {
  bool given = false;
  std::string path;
  std::string rest;
};
DropFileOption SplitDropFileOption(const std::string& commandLine);
