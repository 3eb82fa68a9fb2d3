// The door's one way to the operating system. The real Linux platform and the
// in-memory fake of the tests both implement it; the door never calls the OS
// directly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/sysop_terminal.h"

class LineBackend;
struct LineWatch;

// A PC 8x8 character set: 256 glyphs of 8 rows, bit 7 the leftmost dot.
struct Font8x8 {
  uint8_t rows[256][8];
};

class Platform {
 public:
  virtual ~Platform() = default;

  virtual Console& console() = 0;
  virtual Clock& clock() = 0;
  virtual FileSystem& files() = 0;

  // The command line after the program name, words joined with single blanks.
  virtual std::string CommandLine() = 0;
  virtual std::optional<std::string> GetEnv(const std::string& name) = 0;
  virtual void DosVersion(int16_t& major, int16_t& minor) = 0;

  // The caller's line: port 0 none; fossil the connection on standard input and
  // output; otherwise the serial device of COM port `port`. Throws RuntimeError
  // (68) when the device cannot be opened.
  virtual std::unique_ptr<LineBackend> OpenLine(int16_t port, bool fossil) = 0;

  // One idle turn of the input loop: returns when the line or the keyboard has
  // something (or the line hangs up), a signal or a sysop arrived, or
  // `seconds` whole seconds of the clock have begun (0: at once, 1: at the
  // next whole second, ...). What the line showed is left in `line`.
  virtual void WaitForInput(LineWatch& line, int32_t seconds) = 0;
  // One wait of a pause: returns after `milliseconds`, or sooner when the line
  // hangs up (or, with `lineInput`, has something), the keyboard has a key (with
  // `localKeys`), a signal came or a sysop attached. What the line showed is left
  // in `line`. Gives the milliseconds it waited.
  virtual int64_t WaitAtMost(LineWatch& line, int64_t milliseconds, bool lineInput,
                             bool localKeys) = 0;

  // What the door made of its own terminal at start (sysop_terminal.h). Only
  // DoorTerminal::Sysops gives the local screen, the sysop's keys and the shell
  // a terminal; otherwise the local keyboard is the attached sysop's alone.
  virtual DoorTerminal Terminal() = 0;

  // Runs the sysop's shell on the local terminal; false when it could not run
  // (also when the door's terminal is not the sysop's).
  virtual bool RunShell() = 0;

  // Gives up the door's own terminal (a drop file that asks for no local
  // display): the local screen is kept from then on for a sysop who attaches,
  // as when the door has no terminal. Nothing for a platform without one.
  virtual void LeaveLocalTerminal() {}

  // The 8x8 font for the big banner, or nullptr when none could be read.
  virtual const Font8x8* PcFont() = 0;

  // A failure the sysop must learn of, as one plain line (what went wrong and
  // what to do), told besides the local screen. The real platform passes it on
  // only when the door has no terminal of the sysop's (see sysop_notice.h).
  virtual void TellSysop(const std::string& line) = 0;

  // One event of the call for the call log (call_log.h), as the door words it;
  // the date and time go before it. A log that cannot be written is told to the
  // sysop once, besides the caller's line, and the call goes on.
  virtual void LogCall(const std::string& entry) = 0;
};

Platform& Os();
void SetPlatform(Platform* platform);
