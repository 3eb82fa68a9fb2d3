#include "league/address.h"

#include <cstdio>

namespace {

// A decimal number of 1..5 digits at `at`, up to 32767, written without
// leading zeros (so that every address has one spelling); moves `at` past it.
std::optional<int> Number(std::string_view text, size_t& at) {
  size_t start = at;
  int value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 5) {
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  if (at == start || value > 32767 || (text[start] == '0' && at - start > 1)) return std::nullopt;
  if (at < text.size() && text[at] >= '0' && text[at] <= '9') return std::nullopt;
  return value;
}

bool Expect(std::string_view text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

std::string Hex(int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*x", width, static_cast<unsigned>(value));
  return buf;
}

}  // namespace

std::optional<FtnAddress> ParseFtnAddress(std::string_view text, bool domainAllowed) {
  if (domainAllowed) {
    size_t at = text.find('@');
    if (at != std::string_view::npos) text = text.substr(0, at);
  }
  FtnAddress a;
  size_t at = 0;
  std::optional<int> zone = Number(text, at);
  if (!zone || *zone == 0 || !Expect(text, at, ':')) return std::nullopt;
  std::optional<int> net = Number(text, at);
  if (!net || !Expect(text, at, '/')) return std::nullopt;
  std::optional<int> node = Number(text, at);
  if (!node) return std::nullopt;
  a.zone = *zone;
  a.net = *net;
  a.node = *node;
  if (at < text.size()) {
    if (!Expect(text, at, '.')) return std::nullopt;
    std::optional<int> point = Number(text, at);
    if (!point) return std::nullopt;
    a.point = *point;
  }
  if (at != text.size()) return std::nullopt;
  return a;
}

std::string FormatFtnAddress(const FtnAddress& a) {
  std::string out = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" +
                    std::to_string(a.node);
  if (a.point != 0) out += "." + std::to_string(a.point);
  return out;
}

std::string AddressFileTag(const FtnAddress& a) {
  return std::to_string(a.zone) + "-" + std::to_string(a.net) + "-" + std::to_string(a.node) +
         "-" + std::to_string(a.point);
}

OutboundPlace OutboundFor(const std::string& outbound, int defaultZone, const FtnAddress& to) {
  std::string dir = outbound;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (to.zone != defaultZone) dir += "." + Hex(to.zone, 3);
  std::string node = Hex(to.net, 4) + Hex(to.node, 4);
  if (to.point != 0) return {dir + "/" + node + ".pnt", dir + "/" + node + ".pnt/" + Hex(to.point, 8)};
  return {dir, dir + "/" + node};
}
