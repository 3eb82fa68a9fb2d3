// Any bytes from a telnet client, cut into reads of any size, go through the
// decoder without fault. What it answers is only whole option negotiations, and
// what the caller typed, sent back through the encoder, decodes to itself (an
// Enter's LF or NUL aside).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "serial/telnet_codec.h"

namespace {

std::string WithoutEnterPartners(std::string_view bytes) {
  std::string kept;
  bool afterCr = false;
  for (char c : bytes) {
    if (afterCr && (c == '\n' || c == '\0')) {
      afterCr = false;
      continue;
    }
    kept.push_back(c);
    afterCr = c == '\r';
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = static_cast<size_t>(data[0]) + 1;  // the first byte picks the read size
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  TelnetCodec codec;
  codec.Greeting();
  std::string typed;
  std::string reply;
  while (!bytes.empty()) {
    size_t n = std::min(piece, bytes.size());
    codec.Receive(bytes.substr(0, n), typed, reply);
    bytes.remove_prefix(n);
  }

  if (reply.size() % 3 != 0) __builtin_trap();
  for (size_t i = 0; i < reply.size(); i += 3) {
    if (static_cast<uint8_t>(reply[i]) != 255 || static_cast<uint8_t>(reply[i + 1]) < 251) {
      __builtin_trap();
    }
  }

  std::string wire;
  codec.Send(typed, wire);
  TelnetCodec peer;
  std::string again;
  std::string peerReply;
  peer.Receive(wire, again, peerReply);
  if (again != WithoutEnterPartners(typed) || !peerReply.empty()) __builtin_trap();
  return 0;
}
