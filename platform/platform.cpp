#include "platform/platform.h"

#include <cstdlib>

namespace {
Platform* current = nullptr;
}

Platform& Os() {
  if (current == nullptr) std::abort();  // a programming error: main or the test sets it
  return *current;
}

void SetPlatform(Platform* platform) {
  current = platform;
}
