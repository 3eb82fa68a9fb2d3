// The local console: the screen model plus the sysop's keyboard, and for the real
// console the sysop's terminal onto which the model is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen_model.h"

class Console {
 public:
  virtual ~Console() = default;

  ScreenModel& screen() { return screen_; }
  const ScreenModel& screen() const { return screen_; }

  // The console device (ANSI driver).
  void Write(std::string_view bytes) { screen_.Write(bytes); }
  // The program's own output and cursor (see ScreenModel).
  void Print(std::string_view text) { screen_.Print(text); }
  void NewLine() { screen_.NewLine(); }
  void PutCell(int row, int column, uint8_t ch, uint8_t attr) {
    screen_.PutCell(row, column, ch, attr);
  }
  void SetWindow(int top, int bottom) { screen_.SetWindow(top, bottom); }
  void MoveCursor(int row, int column) { screen_.MoveCursor(row, column); }
  void ShowCursor(bool visible) { screen_.ShowCursor(visible); }
  void SetColour(int foreground, int background) { screen_.SetColour(foreground, background); }
  void Beep() { screen_.Beep(); }

  // One key from the sysop's keyboard, never waiting: "" when none, one character
  // for a plain key, character 0 followed by the PC scan code for an extended key.
  virtual std::string ReadKey() = 0;
  // True when ReadKey() would give a key now.
  virtual bool KeyWaiting() = 0;

  // Brings the sysop's terminal up to date with the model (nothing for a fake or
  // a headless console). Called before every wait and pause, so output is drawn
  // at most once per turn of the input loop.
  virtual void Present() {}
  // True when someone sees the local screen: the sysop's own terminal, or a
  // sysop attached to a headless one.
  virtual bool Seen() const { return true; }
  // File descriptor that becomes readable when a key may be there, or -1. The
  // wait calls TakeInput() when it is readable, so that a console which
  // reads only then costs a turn without keys no read of its own.
  virtual int InputFd() const { return -1; }
  virtual void TakeInput() {}
  // True when a key is already taken in and waiting, without reading anything.
  virtual bool KeyTakenIn() { return false; }
  // Milliseconds until a half-read key sequence must be decided (a lone ESC), or -1.
  virtual int64_t KeyDecisionMs() { return -1; }
  // Descriptor to watch for room when output for the sysop is held back, or -1;
  // and milliseconds until the console must be looked at again without any
  // event (a sysop who takes nothing is let go then), or -1.
  virtual int HeldOutputFd() const { return -1; }
  virtual int64_t HeldOutputMs() { return -1; }
  // The socket on which a sysop may attach, or -1. The wait calls TakeAttach()
  // when it is readable, so no turn costs an accept() of its own.
  virtual int AttachFd() const { return -1; }
  virtual void TakeAttach() {}

  // The sysop's shell: hands the terminal back in its own (cooked) mode. False when
  // there is no local terminal to hand over.
  virtual bool SuspendForShell() { return false; }
  virtual void ResumeAfterShell() {}
  // Offers the local screen to a sysop who attaches on the Unix socket `socketPath`
  // (only the headless console does; the others have a screen of their own);
  // `title` names the call for the sysop.
  virtual void Listen(const std::string& /*socketPath*/, const std::string& /*title*/) {}

  // Puts the sysop's terminal back as it was found; safe to call more than once.
  virtual void Restore() {}

 protected:
  ScreenModel screen_;
};
