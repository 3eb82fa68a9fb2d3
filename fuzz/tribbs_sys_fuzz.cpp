/*
 * Takes fuzzed lines untrimmed through the TRIBBS.SYS reader and writer; exactly 18 must return,
 * two of them unchanged.
 */
#include "dropfiles/formats.h"
#include "fuzz/drop_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines = FuzzDropLines(data, size, 18, false);
  StoreTribbsSys(lines);
  std::vector<std::string> back = TribbsSysLines();
  CheckWrittenLines(back, 18, 18);
  CheckSame(back[1], lines[1]);
  CheckSame(back[14], lines[14]);
  return 0;
}
