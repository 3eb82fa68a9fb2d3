// FTN addresses (zone:net/node, optional .point) and where binkd's outbound
// keeps the files for one (BinkleyTerm style).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct FtnAddress {
  int zone = 0, net = 0, node = 0, point = 0;
  bool operator==(const FtnAddress&) const = default;
  auto operator<=>(const FtnAddress&) const = default;
};

// "2:250/1" or "2:250/1.3", every number 0..32767 (the zone from 1) without
// leading zeros, nothing else around it; with `domainAllowed` an "@domain"
// after it is dropped (binkd names a session's addresses so).
std::optional<FtnAddress> ParseFtnAddress(std::string_view text, bool domainAllowed = false);
// "2:250/1", with ".3" only for a point.
std::string FormatFtnAddress(const FtnAddress& address);
// The address as a file-name part: "2-250-1-0".
std::string AddressFileTag(const FtnAddress& address);

// Where binkd looks for the files to send to `to`: the outbound directory of its
// zone (the default one for `defaultZone`, "outbound.002" beside it for zone 2
// otherwise; a point's below "NNNNnnnn.pnt"), and the flow and busy files' path
// without extension ("<dir>/00fa0001").
struct OutboundPlace {
  std::string directory;
  std::string stem;
};
OutboundPlace OutboundFor(const std::string& outbound, int defaultZone, const FtnAddress& to);
