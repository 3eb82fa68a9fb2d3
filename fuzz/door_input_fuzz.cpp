// The caller's bytes, whatever they are, through DoorInput as the game asks for
// its answers (hot keys, lines, Enter pauses, a short field), call after call
// until the bytes run out; an Enter ends them. Every answer holds only what the
// caller typed, in order, characters 32..127, never more than the field allows,
// and the door's cursor record stays on the screen. A run-time error (the 21st
// wrapped line) and the end of the program are normal ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/input.h"
#include "door/supervision.h"
#include "platform/errors.h"
#include "records/caller_record.h"
#include "records/door_state.h"
#include "serial/serial_port.h"
#include "tests/fake_platform.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

struct Ask {
  int16_t maxLength;
  int16_t returnAtMax;
  int16_t echo;
  int16_t suppressNewline;
};

// As the program calls it, and a short field that refuses the key past its end.
constexpr Ask kAsks[] = {{1, 1, 1, 0}, {0, 1, 1, 0}, {1, 1, 0, 1}, {3, 0, 1, 0}, {8, 1, 1, 0}};

bool IsSubsequence(const std::string& answer, std::string_view typed) {
  size_t at = 0;
  for (char c : typed) {
    if (at < answer.size() && answer[at] == c) ++at;
  }
  return at == answer.size();
}

size_t Waiting(const FakeLineState& line) {
  size_t n = 0;
  for (const ScriptedInput& in : line.incoming) n += in.bytes.size();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const Ask& ask = kAsks[data[0] % (sizeof kAsks / sizeof kAsks[0])];
  const uint8_t flags = data[1];
  const std::string input = std::string(reinterpret_cast<const char*>(data) + 2, size - 2) + "\r";

  FakePlatform fake;
  ResetDoorState();
  ResetCallerRecord();
  ResetSupervision();
  ClearCarrierEvent();
  caller.minutesLeftAtEntry = 60;
  door.minutesLeft = 60;
  door.doorStartMinute = 12 * 60;
  door.ansiOn = (flags & 1) != 0 ? -1 : 0;
  door.colourOn = (flags & 2) != 0 ? -1 : 0;
  door.localDisplay = (flags & 4) != 0 ? -1 : 0;
  door.cursorRow = static_cast<int16_t>(1 + (flags >> 3) % 23);
  door.cursorColumn = static_cast<int16_t>(1 + flags % 80);
  fake.console_.SetWindow(1, 23);
  fake.ConnectLine();
  ArmCarrierHandler(true);
  fake.Type(input);

  size_t done = 0;
  try {
    while (Waiting(*fake.line) > 0) {
      door.suppressInputNewline = ask.suppressNewline;
      DoorInput({.maxLength = ask.maxLength,
                 .echoForeground = kLightRed,
                 .returnAtMax = ask.returnAtMax,
                 .promptForeground = kLightCyan,
                 .echo = ask.echo});
      size_t used = input.size() - Waiting(*fake.line);
      Check(used > done);
      const std::string& answer = door.lastAnswer;
      for (char c : answer)
        Check(static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) <= 127);
      if (ask.maxLength > 0) Check(answer.size() <= static_cast<size_t>(ask.maxLength));
      Check(IsSubsequence(answer, std::string_view(input).substr(done, used - done)));
      Check(door.cursorRow >= 1 && door.cursorRow <= 23);
      Check(door.cursorColumn >= 1 && door.cursorColumn <= 80);
      Check(door.suppressInputNewline == 0);
      done = used;
      fake.line->sent.clear();
    }
  } catch (const RuntimeError&) {
  } catch (const ProgramEnd&) {
  }
  ClosePort();
  return 0;
}
