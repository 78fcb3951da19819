/*
 * Turns --target texts into network-order addresses. Each text is checked, split at the slash, and
 * turned into a host range. The arithmetic runs in host order and 64-bit numbers, and each address
 * goes back to network order. First occurrences are kept in order, later repeats are dropped, and
 * both one text and the running total are capped at DIRECTED_SEARCH_MAX_TARGETS.
 */
#include "cli/search_targets.h"

#include <set>

#include "app/ip_rules.h"
#include "cli/argument_checks.h"
#include "protocol/directed_search.h"

namespace volm {
namespace {

// Host order: the range arithmetic is done on plain numbers.
std::uint32_t host_order(const ipv4_octets& a) {
  return (std::uint32_t{a[0]} << 24) | (std::uint32_t{a[1]} << 16) | (std::uint32_t{a[2]} << 8) |
         a[3];
}

// Rebuilds the four octets from the host-order number so the library's own conversion makes the
// network-order value.
std::uint32_t network_order(std::uint32_t host) {
  const ipv4_octets a{static_cast<std::uint8_t>(host >> 24), static_cast<std::uint8_t>(host >> 16),
                      static_cast<std::uint8_t>(host >> 8), static_cast<std::uint8_t>(host)};
  return network_from_octets(a);
}

}  // namespace

std::optional<std::vector<std::uint32_t>> expand_targets(const std::vector<std::string>& texts,
                                                         std::string* why) {
  std::vector<std::uint32_t> out;
  std::set<std::uint32_t> seen;
  for (const std::string& text : texts) {
    if (!ipv4_prefix_text_ok(text)) {
      *why = "--target: \"" + text + "\" is not an IPv4 address or network (a.b.c.d[/prefix])";
      return std::nullopt;
    }
    const std::size_t slash = text.find('/');
    ipv4_octets a{};
    parse_dotted(text.substr(0, slash), &a);
    const unsigned prefix = slash == std::string::npos
                                ? 32u
                                : static_cast<unsigned>(std::stoul(text.substr(slash + 1)));
    // 64 bits because /0 gives 2^32. The mask treats /0 apart because shifting a 32-bit value by
    // 32 is undefined.
    const std::uint64_t size = std::uint64_t{1} << (32 - prefix);
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
    std::uint64_t first = host_order(a) & mask;
    std::uint64_t last = first + size - 1;
    if (prefix <= 30) {
      ++first;
      --last;
    }
    // Checked before the loop, so a large network such as a /8 is refused without enumerating its
    // addresses.
    if (last - first + 1 > DIRECTED_SEARCH_MAX_TARGETS) {
      *why = "--target: at most " + std::to_string(DIRECTED_SEARCH_MAX_TARGETS) + " addresses; " +
             text + " alone has " + std::to_string(last - first + 1);
      return std::nullopt;
    }
    for (std::uint64_t h = first; h <= last; ++h) {
      const std::uint32_t addr = network_order(static_cast<std::uint32_t>(h));
      if (seen.insert(addr).second) out.push_back(addr);
    }
    // Checked after each text. Repeats are not added, so overlapping targets count once toward the
    // total.
    if (out.size() > DIRECTED_SEARCH_MAX_TARGETS) {
      *why = "--target: at most " + std::to_string(DIRECTED_SEARCH_MAX_TARGETS) +
             " addresses in all; these name " + std::to_string(out.size()) + " or more";
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace volm
