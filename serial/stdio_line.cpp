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

class StdioLine : public StreamLine {
 public:
  StdioLine(int inFd, int outFd) : StreamLine(inFd, outFd) {
    inTerminal_.Take(inFd, MakeRaw);
    // Output to a terminal of its own (rare) must not be translated either.
    if (!inTerminal_.taken() || !SameDevice(inFd, outFd)) outTerminal_.Take(outFd, MakeRaw);
  }
  ~StdioLine() override { Close(); }

 protected:
  void Release() override {
    outTerminal_.GiveBack();
    inTerminal_.GiveBack();
  }

 private:
  SavedTerminal inTerminal_;
  SavedTerminal outTerminal_;
};

}  // namespace

std::unique_ptr<LineBackend> MakeStdioLine(int inFd, int outFd) {
  return std::make_unique<StdioLine>(inFd, outFd);
}
