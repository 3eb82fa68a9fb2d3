// The sysop's shell (F5): the caller is told, the sysop gets a shell on the local
// terminal, and the caller's screen and answer come back as they were.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs inside the input call that received F5. The shell's minutes are not given
// back to the caller, but they do not count as idleness either. When no shell
// can be started, a line goes to LINTEL.ERR (error 68, location 5) and the call
// goes on as after a shell. Without a door's terminal that is the sysop's
// (Platform::Terminal) nothing starts: row 25 of the local screen says why.
void SysopShell();

// What the shell and the chat keep while they have the caller's screen: the
// caller's screen image, the cursor record and the answer being typed.
struct CallerView {
  std::vector<uint16_t> image;
  int16_t row = 0;
  int16_t column = 0;
  std::string answer;
};
CallerView SaveCallerView();
// Redraws rows 1..23 on both screens, puts the caller's cursor back and the answer.
void RestoreCallerView(const CallerView& view);
