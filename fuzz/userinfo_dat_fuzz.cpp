#include "dropfiles/formats.h"
#include "fuzz/drop_fuzz.h"

// USERINFO.DAT over an empty DOOR.SYS, and the DOOR.SYS that goes back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines = FuzzDropLines(data, size, 19, true);
  StoreDoorSys({});
  StoreUserinfoDat(lines);
  std::vector<std::string> back = DoorSysLines();
  CheckWrittenLines(back, 32, 52);
  CheckSame(back[9], lines[0]);
  return 0;
}
