/*
 * Predicates over an argument's text, built on the dialog's address and MAC readers, then wrapped
 * as CLI11 validators. A validator returns an empty string to accept the value, or a message
 * quoting it, e.g. "\"1.2.3\" is not an IPv4 address (a.b.c.d)".
 */
#include "cli/argument_checks.h"

#include <cctype>

#include "app/ip_rules.h"

namespace volm {
namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

unsigned number_of(std::string_view s) {
  unsigned v = 0;
  for (char c : s) v = v * 10 + static_cast<unsigned>(c - '0');
  return v;
}

CLI::Validator make_validator(bool (*ok)(std::string_view), std::string what,
                              std::string description) {
  return CLI::Validator(
      [ok, what](std::string& value) -> std::string {
        if (ok(value)) return {};
        return "\"" + value + "\" is not " + what;
      },
      description);
}

}  // namespace

bool ipv4_text_ok(std::string_view text) {
  ipv4_octets a{};
  return parse_dotted(text, &a);
}

bool ipv4_prefix_text_ok(std::string_view text) {
  const std::size_t slash = text.find('/');
  // Without a slash the text must be a plain address.
  if (slash == std::string_view::npos) return ipv4_text_ok(text);
  const std::string_view prefix = text.substr(slash + 1);
  return ipv4_text_ok(text.substr(0, slash)) && all_digits(prefix) && prefix.size() <= 2 &&
         number_of(prefix) <= 32;
}

bool mac_argument_ok(std::string_view text) {
  // The dialog's reader stops quietly at a stray character; an argument
  // must be nothing but the MAC.
  std::size_t digits = 0;
  // Only hex digits, '-' and ':' may appear; a space or any other character refuses the argument.
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      ++digits;
    } else if (c != '-' && c != ':') {
      return false;
    }
  }
  std::uint8_t mac[MAC_BYTES];
  // More than 12 hex digits are refused here, before parse_mac_text reads the text.
  return digits <= 2 * MAC_BYTES && parse_mac_text(text, mac);
}

CLI::Validator ipv4_argument() {
  return make_validator(ipv4_text_ok, "an IPv4 address (a.b.c.d)", "IPV4");
}
CLI::Validator ipv4_prefix_argument() {
  return make_validator(ipv4_prefix_text_ok, "an IPv4 address or network (a.b.c.d[/prefix])",
                        "ADDRESS[/PREFIX]");
}
CLI::Validator mac_argument() {
  return make_validator(mac_argument_ok, "a MAC address (12 hexadecimal digits)", "MAC");
}
}  // namespace volm
