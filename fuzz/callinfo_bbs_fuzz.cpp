#include "dropfiles/formats.h"
#include "fuzz/drop_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines = FuzzDropLines(data, size, 36, true);
  StoreCallinfoBbs(lines);
  if (caller.nodeNumber < 1) __builtin_trap();
  std::vector<std::string> back = CallinfoBbsLines();
  CheckWrittenLines(back, 36, 36);
  CheckSame(back[17], lines[17]);
  CheckSame(back[28], lines[28]);
  return 0;
}
