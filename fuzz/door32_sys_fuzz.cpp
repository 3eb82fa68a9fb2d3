#include "dropfiles/formats.h"
#include "fuzz/drop_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines = FuzzDropLines(data, size, 11, true);
  StoreDoor32Sys(lines);
  // Comm type 0 is a local call without a line; any other hands one over.
  const bool local = door.commType == 0;
  if (local != (door.lineHandedOver == 0)) __builtin_trap();
  if (local && door.connectSpeed != "LOCAL") __builtin_trap();
  CheckSame(caller.userName, lines[5]);
  return 0;
}
