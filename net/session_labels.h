#pragma once
// The two labels that turn the token key and the two handshake nonces into
// the session's direction keys. A bridge must use the very same bytes:
//   client-to-bridge key = HMAC-SHA256(token key, "QLNET1-C2B" || client nonce || server nonce)
//   bridge-to-client key = HMAC-SHA256(token key, "QLNET1-B2C" || client nonce || server nonce)
// Ten ASCII bytes each, no terminator; the README's "Bridge protocol"
// section describes the whole handshake for bridge writers.
#include <cstddef>
#include <string_view>

namespace net {

constexpr size_t kKeyLabelSize = 10;
inline constexpr std::string_view kClientToBridgeLabel = "QLNET1-C2B";
inline constexpr std::string_view kBridgeToClientLabel = "QLNET1-B2C";
static_assert(kClientToBridgeLabel.size() == kKeyLabelSize && kBridgeToClientLabel.size() == kKeyLabelSize);
static_assert(kClientToBridgeLabel != kBridgeToClientLabel);

}  // namespace net
