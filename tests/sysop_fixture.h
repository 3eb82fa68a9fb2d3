// A call in progress for the sysop-key tests: an ANSI caller with colour on the
// line, the local display on with its status line, DOOR.SYS read, an hour left.
#pragma once

#include <string>

#include "tests/test_support.h"

class SysopTest : public DoorTest {
 public:
  SysopTest() { SetUpCall(); }
  // The records back at their start values, then the call as above.
  void SetUpCall();
  // The sysop's screen, one row as text.
  std::string Row(int row) const { return ScreenRow(row); }
};
