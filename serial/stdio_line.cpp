#include "serial/stdio_line.h"

#include <sys/stat.h>
#include <termios.h>

#include "serial/stream_line.h"

namespace {

void MakeRaw(termios& settings) {
  ::cfmakeraw(&settings);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
}

bool SameDevice(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

// The settings the terminal had when the call began. They are kept for the whole
// run and given back once at its end, not at every ClosePort: the idle port reset
// closes and reopens the line, and a cooked pty in between would echo the
// caller's keys and turn Enter into LF.
SavedTerminal foundIn;
SavedTerminal foundOut;

class StdioLine : public StreamLine {
 public:
  StdioLine(int inFd, int outFd) : StreamLine(inFd, outFd) {
    if (!foundIn.taken()) foundIn.Take(inFd, MakeRaw);
    // Output to a terminal of its own (rare) must not be translated either.
    if (!foundOut.taken() && (!foundIn.taken() || !SameDevice(inFd, outFd)))
      foundOut.Take(outFd, MakeRaw);
  }
  ~StdioLine() override { Close(); }
};

}  // namespace

void RestoreStdioTerminals() {
  foundOut.GiveBack();
  foundIn.GiveBack();
}

std::unique_ptr<LineBackend> MakeStdioLine(int inFd, int outFd) {
  return std::make_unique<StdioLine>(inFd, outFd);
}
