/*
 * Stores lines made from the fuzz bytes and checks that the third becomes the user name unchanged.
 */
#include "dropfiles/formats.h"
#include "fuzz/drop_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines = FuzzDropLines(data, size, 29, true);
  StoreChainTxt(lines);
  CheckSame(caller.userName, lines[2]);
  return 0;
}
