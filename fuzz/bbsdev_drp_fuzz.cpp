#include "dropfiles/bbsdev_drp.h"
#include "fuzz/drop_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzDropLines(data, size, 0, false);  // fresh records
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  BbsdevLinesAsRead(bytes);
  BbsdevFile file;
  try {
    file = ParseBbsdevDrp(bytes);
  } catch (const BbsdevRefusal& refusal) {
    // A refusal names a line of the file (one past the last for a missing one).
    if (refusal.line < 1 || refusal.what.empty()) __builtin_trap();
    return 0;
  }
  // A file taken has its 19 lines, a channel the door can serve and sizes in range.
  if (file.lines.size() != kBbsdevLines) __builtin_trap();
  if (file.channel == BbsdevChannel::Winserial || file.channel == BbsdevChannel::Uart ||
      file.channel == BbsdevChannel::Fossil)
    __builtin_trap();
  if (file.columns < 1 || file.columns > 65535 || file.rows < 1 || file.rows > 65535)
    __builtin_trap();
  StoreBbsdevDrp(file, 1'800'000'000);
  if (caller.minutesLeftAtEntry < 0 || caller.minutesLeftAtEntry > kBbsdevMostMinutes)
    __builtin_trap();
  if (door.lineHandedOver == -1 && door.lineHandle < 0) __builtin_trap();
  // The names are code page 437 now: as many characters as the alias has.
  if (caller.userName.empty()) __builtin_trap();
  return 0;
}
