// Fuzzes the taking of one PCBoard record (chosen at build time: FUZZ_PCBOARD_SYS,
// FUZZ_USERS_RECORD or FUZZ_USERS_SYS) and its making again for writing back.
// Any bytes must be taken without a crash; a record taken and made again must
// keep its length and every byte outside the written-back fields, and making it
// from its own output must change nothing more.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>

#include "dropfiles/pcboard_records.h"
#include "platform/errors.h"
#include "records/caller_record.h"
#include "records/door_state.h"

namespace {

#if defined(FUZZ_PCBOARD_SYS)
constexpr size_t kLength = kPcboardSysLength;
#elif defined(FUZZ_USERS_RECORD)
constexpr size_t kLength = kUsersRecordLength;
#elif defined(FUZZ_USERS_SYS)
constexpr size_t kLength = kUsersSysLength;
#else
#error "choose the record to fuzz"
#endif

using Field = std::pair<size_t, size_t>;  // offset, width

bool InField(size_t offset, std::initializer_list<Field> fields) {
  for (const Field& f : fields)
    if (offset >= f.first && offset < f.first + f.second) return true;
  return false;
}

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckKept(const std::string& input, const std::string& written,
               std::initializer_list<Field> fields) {
  Check(written.size() == kLength);
  for (size_t i = 0; i < kLength; ++i)
    if (!InField(i, fields)) Check(written[i] == input[i]);
}

// One round: take `record`, make it again. False when it was not taken.
bool Round(const std::string& record, DropFormat format, std::string& written) {
  ResetDoorState();
  ResetCallerRecord();
  try {
#if defined(FUZZ_PCBOARD_SYS)
    if (!TakePcboardSys(record, format)) return false;
    written = PcboardSysToWrite(format);
#elif defined(FUZZ_USERS_RECORD)
    TakeUsersRecord(record, format);
    written = UsersRecordToWrite();
#else
    (void)format;
    TakeUsersSys(record);
    written = UsersSysToWrite("12:34:56");
#endif
  } catch (const RuntimeError& e) {
    Check(e.errorNumber == 62 && record.size() < kLength);  // only a short record is refused
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (DropFormat format : {PcboardSys, UsersSys}) {
    std::string once;
    if (!Round(input, format, once)) continue;
#if defined(FUZZ_PCBOARD_SYS)
    CheckKept(input, once, {{0, 9}, {11, 2}, {54, 2}, {63, 2}, {80, 4}, {109, 2}});
#elif defined(FUZZ_USERS_RECORD)
    CheckKept(input, once,
              {{25, 24}, {61, 26}, {87, 6}, {98, 2}, {101, 6}, {107, 8}, {123, 30}, {185, 6}});
#else
    CheckKept(input, once,
              {{39, 1}, {134, 8}, {145, 2}, {149, 9}, {220, 2}, {226, 2}, {228, 9}, {250, 8}});
#endif
    std::string twice;
    Check(Round(once, format, twice));
    Check(twice == once);
  }
  return 0;
}
