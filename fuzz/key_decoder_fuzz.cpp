// Any bytes from the sysop's terminal, fed in pieces at any pace, decode to PC
// keys only: one character, or character 0 and a scan code. Whatever the pace,
// a half-read sequence is settled once the escape wait has passed. Fed whole or
// byte by byte at one moment, the same bytes give the same keys.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

void CheckKey(const std::string& key) {
  Check(key.size() == 1 || (key.size() == 2 && key[0] == '\0' && key[1] != '\0'));
}

std::vector<std::string> Drain(KeyDecoder& decoder, int64_t nowMs) {
  std::vector<std::string> keys;
  for (std::string k = decoder.Next(nowMs); !k.empty(); k = decoder.Next(nowMs)) keys.push_back(k);
  return keys;
}

// The pace of the pieces: how far the clock moves before each one.
constexpr int64_t kSteps[4] = {0, 10, KeyDecoder::kEscapeWaitMs - 1, KeyDecoder::kEscapeWaitMs};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  // Pieces: a control byte (length in the low four bits, the pace and whether
  // keys are read after it in the top bits), then that many bytes.
  KeyDecoder paced(utf8);
  int64_t now = 1000;
  for (size_t i = 0; i < bytes.size();) {
    auto control = static_cast<uint8_t>(bytes[i++]);
    size_t length = control & 15u;
    if (length > bytes.size() - i) length = bytes.size() - i;
    now += kSteps[(control >> 4) & 3u];
    paced.Feed(bytes.substr(i, length), now);
    i += length;
    Check(paced.DecisionMs(now) >= -1 && paced.DecisionMs(now) <= KeyDecoder::kEscapeWaitMs);
    if ((control & 0x40u) != 0) {
      std::vector<std::string> keys = Drain(paced, now);
      Check(keys.size() <= KeyDecoder::kMaxKeys);
      for (const std::string& key : keys) CheckKey(key);
    }
  }
  for (const std::string& key : Drain(paced, now + KeyDecoder::kEscapeWaitMs)) CheckKey(key);
  Check(paced.DecisionMs(now + KeyDecoder::kEscapeWaitMs) == -1);
  Check(!paced.KeyReady(now + KeyDecoder::kEscapeWaitMs));

  KeyDecoder whole(utf8), split(utf8);
  whole.Feed(bytes, 5000);
  for (char c : bytes) split.Feed(std::string_view(&c, 1), 5000);
  Check(Drain(whole, 5000) == Drain(split, 5000));
  Check(Drain(whole, 6000) == Drain(split, 6000));
  return 0;
}
