#include "dropfiles/formats.h"
#include "fuzz/drop_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines = FuzzDropLines(data, size, 13, true);
  // The path's digit is fuzzed too: the first line of the input doubles as it.
  StoreDorinfoDef(lines, lines[0]);
  if (caller.nodeNumber < 1) __builtin_trap();
  std::vector<std::string> back = DorinfoDefLines();
  CheckWrittenLines(back, 12, 13);
  CheckSame(back[4], lines[4]);
  CheckSame(back[9], lines[9]);
  return 0;
}
