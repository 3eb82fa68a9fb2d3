// The built program run as a door, for end-to-end tests: in its own directory,
// in a session of its own, its line on standard input/output; and the caller at
// the other end, who sees the screen through an independent terminal emulator.
#pragma once

#ifdef DVQUEST_HAVE_VTERM

#include <sys/types.h>

#include <array>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "tests/vterm_screen.h"

// A door directory: DVQUEST.CFG naming DOOR.SYS, and a DOOR.SYS for a caller on
// COM1 with an hour left.
void WriteDoorFiles(const std::string& directory, const std::string& gameLine = "");

// The lines of the call log Dvquest.LOG in `directory`, each without the date and
// time it begins with; a line that does not begin with them, or does not end in
// CR LF, is given whole after "not a log line: ".
std::vector<std::string> CallLogEntries(const std::string& directory);

// Runs `dvquest --check ARGUMENTS` in `directory` (a shell line: redirections
// may follow; `runner` goes before the program, e.g. setpriv or
// environment assignments, each ended by a blank); its standard
// output, and its exit code in `exitCode`.
std::string RunCheckCommand(const std::string& directory, const std::string& arguments,
                            int& exitCode, const std::string& runner = "");

// How a door is started beyond its line.
struct DoorStart {
  // The line (a pty) becomes the door's controlling terminal, as a BBS starts a
  // door on a pty.
  bool controllingTty = false;
  // The line is inherited on this descriptor instead (as DOOR32.SYS names it),
  // standard input and output being /dev/null.
  int handleAt = -1;
  // Already pending when the program starts, held back across exec as a starter may.
  int heldSignal = 0;

  // Standard error; with -1 the file stderr.txt in the door's directory (unless
  // the line is inherited on descriptor 2).
  int stderrFd = -1;
  // Set in the door's environment, as a BBS sets BBSDEV_DRP.
  std::vector<std::pair<std::string, std::string>> environment{};
};

class DoorProcess {
 public:
  // Starts `binary` with `arguments` in `directory`, `lineFd` as its standard input
  // and output, started as `start` says.
  DoorProcess(const std::string& binary, const std::vector<std::string>& arguments,
              const std::string& directory, int lineFd, const DoorStart& start = {});
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the exit; the exit code, or -1 on time-out or a signal.
  int Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// The caller's end of the line.
class CallerEnd {
 public:
  // `telnet`: strip the door's telnet negotiation from what is shown.
  // `answersProbe`: the terminal answers the door's cursor query, as ANSI ones do.
  CallerEnd(int fd, bool telnet, bool answersProbe = true);
  ~CallerEnd();
  CallerEnd(const CallerEnd&) = delete;
  CallerEnd& operator=(const CallerEnd&) = delete;

  void Type(const std::string& bytes);
  // Reads until some row of the screen holds `text`; false on time-out or hang-up.
  bool WaitFor(const std::string& text,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(8000));
  // Reads what arrives for a while.
  void Drain(std::chrono::milliseconds time);
  const VtermScreen& screen() const { return screen_; }
  const std::string& transcript() const { return transcript_; }
  bool ScreenHas(const std::string& text) const;
  void HangUp();

 private:
  bool ReadSome(int timeoutMs);
  void Take(const char* data, size_t length);
  int fd_;
  bool telnet_;
  std::string pendingTelnet_;
  std::string transcript_;
  bool probeAnswered_ = false;
  VtermScreen screen_;
};

// The digit each letter of the board on the caller's screen stands for, found
// from the division itself; position d holds the letter of digit d, or blank.
std::string SolveBoard(const VtermScreen& screen);

// Plays one game to a win: every digit of the solution assigned at the main prompt.
// "" when won, else what went wrong with the screen as it stood.
std::string PlayToWin(CallerEnd& caller);
// A whole call: from the title (answered with `instructions`) to a win and the
// score entry with the caller's name, then out with "." and "y". "" when all
// went so, else what went wrong.
std::string PlayWholeCall(CallerEnd& caller, const std::string& instructions = "n",
                          const std::string& name = "John Smith");
std::string ScreenDump(const VtermScreen& screen);

#endif
