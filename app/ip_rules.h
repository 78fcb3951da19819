// The address rules of the Assign IP dialog: what counts as a usable unit
// address, subnet mask, gateway and MAC text, and the subnet mask a new
// address suggests by its class. Pure functions; nothing here talks to the
// network.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace volm {

// An IPv4 address as its four dotted numbers, first number first. The same
// bytes as the address in network order, so memcpy converts between them.
using ipv4_octets = std::array<std::uint8_t, 4>;

inline constexpr std::size_t MAC_BYTES = 6;
// The MAC reader looks at no more than this many characters.
inline constexpr std::size_t MAC_TEXT_READ_LIMIT = 64;

// Exactly four decimal numbers 0-255 separated by dots, nothing else (no
// blanks, no signs, at most three digits each). False for anything else;
// `out` is left alone then.
bool parse_dotted(std::string_view text, ipv4_octets* out);
// "%d.%d.%d.%d".
std::string dotted_text(const ipv4_octets& a);

ipv4_octets octets_from_network(std::uint32_t addr_network_order);
std::uint32_t network_from_octets(const ipv4_octets& a);

// A unit address: first number 1-223 but not 127, last number 1-254.
bool address_rule_ok(const ipv4_octets& address);
// A contiguous mask of 8 to 31 leading one bits, at least as long as the
// class default of the address's first number (1-126: 8 bits, 128-191: 16,
// 192-223: 24; any other first number adds no demand of its own).
bool mask_rule_ok(const ipv4_octets& mask, const ipv4_octets& address);
// 0.0.0.0 (no gateway) or an address passing address_rule_ok.
bool gateway_rule_ok(const ipv4_octets& gateway);

// The mask an address suggests by the class of its first number:
// 1-126 -> 255.0.0.0, 128-191 -> 255.255.0.0, 192-223 -> 255.255.255.0,
// anything else none.
std::optional<ipv4_octets> class_mask_for(std::uint8_t first_octet);

// Reads a typed MAC: up to 64 characters; hexadecimal digits (either case)
// make bytes two at a time; '-' and ':' separate, and a single digit right
// before a separator is a byte of its own; reading stops at the end, at a
// NUL or at any other character, and a lone digit left at that point is
// dropped. Valid when exactly six bytes were formed and not all are zero;
// only then are they written to `out`.
bool parse_mac_text(std::string_view text, std::uint8_t out[MAC_BYTES]);
// "%02X%02X%02X%02X%02X%02X".
std::string mac_text(const std::uint8_t mac[MAC_BYTES]);

}  // namespace volm
