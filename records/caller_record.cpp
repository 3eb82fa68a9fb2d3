/*
 * Holds the one global caller record and resets it by assigning a fresh one.
 */
#include "records/caller_record.h"

CallerRecord caller;

void ResetCallerRecord() {
  caller = CallerRecord{};
}
