/*
 * Runs fuzzed lines through the SFDOORS.DAT reader and writer, checking the line count and two
 * lines kept as text.
 */
#include "dropfiles/formats.h"
#include "fuzz/drop_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines = FuzzDropLines(data, size, 33, true);
  StoreSfdoorsDat(lines);
  std::vector<std::string> back = SfdoorsDatLines();
  CheckWrittenLines(back, 32, 33);
  CheckSame(back[1], lines[1]);
  CheckSame(back[9], lines[9]);
  return 0;
}
