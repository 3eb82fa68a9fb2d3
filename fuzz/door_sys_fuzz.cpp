/*
 * Feeds fuzzed bytes to the DOOR.SYS reader, then checks the writer's line count and three lines
 * that must return unchanged.
 */
#include "dropfiles/formats.h"
#include "fuzz/drop_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines = FuzzDropLines(data, size, 52, true);
  StoreDoorSys(lines);
  std::vector<std::string> back = DoorSysLines();
  CheckWrittenLines(back, 32, 52);
  CheckSame(back[0], lines[0]);
  CheckSame(back[9], lines[9]);
  CheckSame(back[17], lines[17]);
  return 0;
}
