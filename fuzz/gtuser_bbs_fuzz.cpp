#include "dropfiles/formats.h"
#include "fuzz/drop_fuzz.h"
#include "platform/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines = FuzzDropLines(data, size, 1, true);
  try {
    StoreGtuserBbs(lines[0]);
  } catch (const RuntimeError& error) {
    // A line short of fields is the one failure the reader knows.
    if (error.errorNumber != 5) __builtin_trap();
  }
  return 0;
}
