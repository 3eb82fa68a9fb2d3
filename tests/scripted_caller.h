// A caller at the other end of the fake line: whenever the door waits for a key
// and none is there, the caller looks at the screen (the bytes sent so far, fed
// to libvterm) and types the next answer of the script. Keys go to the line, or
// to the sysop's keyboard in local mode.
#pragma once

#ifdef DVQUEST_HAVE_VTERM

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "records/caller_record.h"
#include "records/door_state.h"
#include "tests/fake_platform.h"
#include "tests/test_support.h"
#include "tests/vterm_screen.h"

class ScriptedCaller : public FakePlatform {
 public:
  using Look = std::function<void(const VtermScreen&)>;

  // At the door's next wait: `look` sees the caller's screen, then `keys` are typed.
  void Then(Look look, std::string keys);
  void Then(std::string keys) { Then(nullptr, std::move(keys)); }
  // Keys typed on the sysop's keyboard instead of the line.
  bool atConsole = false;

  // The caller's screen with everything sent so far.
  const VtermScreen& Screen();
  // Everything sent, from the start.
  const std::string& Transcript();
  // Script steps not yet reached.
  size_t StepsLeft() const { return steps_.size(); }

  void WaitForInput(LineWatch& line, int32_t seconds) override;

 private:
  struct Step {
    Look look;
    std::string keys;
  };
  bool KeyReady();
  std::deque<Step> steps_;
  VtermScreen screen_;
  std::string transcript_;
};

// The texts the door printed at `row` of an ANSI caller's screen, in the order
// sent: from each positioning to the next one or the line end, colour sequences
// left out; empty ones (cursor moves) are skipped.
std::vector<std::string> TextsAt(const std::string& sent, int row);

// The session fixture: every record reset, a temporary directory, the caller.
class CallerTest : public ::testing::Test {
 protected:
  CallerTest() { ResetAllRecords(); }
  ~CallerTest() override { ResetAllRecords(); }

  // A remote caller with ANSI and colour, the line open, the sysop watching; the
  // call began now (the fake clock's noon) with an hour left.
  void AnsiCallerOnTheLine() {
    door.doorStartMinute = 12 * 60;
    caller.minutesLeftAtEntry = 60;
    door.minutesLeft = 60;
    door.ansiOn = -1;
    door.colourOn = -1;
    door.localDisplay = -1;
    fake.console_.SetWindow(1, 23);
    fake.ConnectLine();
  }

  TempDir dir;
  ScriptedCaller fake;
};

#endif
