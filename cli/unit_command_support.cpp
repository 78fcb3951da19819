/*
 * Helpers shared by the commands that act on one unit. They look a unit up in the search list,
 * make a unit's texts safe for a terminal, ask for confirmation, read the MAC out of the info
 * block, and format the unit's location and JSON output.
 */
#include "cli/unit_command_support.h"

#include "cli/terminal_escape.h"

#include <cstring>

#include "app/device_rows.h"
#include "app/ip_rules.h"
#include "app/wide_format.h"
#include "cli/device_json.h"
#include "cli/device_list.h"
#include "platform/terminal.h"

namespace volm {

std::optional<device_record> listed_unit(shared_list* units, const std::string& ip,
                                         std::FILE* err) {
  // A missing list is treated like an address that is not listed: the same message is printed and
  // nothing is returned.
  const device_record* found = units ? find_unit_by_ip(units, from_utf8(ip)) : nullptr;
  if (!found) {
    std::fprintf(err, "volmctl: no unit found at %s\n", ip.c_str());
    return std::nullopt;
  }
  // The record is copied into the optional, so the caller does not depend on the list once it has
  // the unit.
  return *found;
}

bool is_terminal(std::FILE* f) { return stream_is_terminal(f); }

std::string terminal_text(const std::u16string& text) {
  std::string utf8 = to_utf8(text);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // The boxes' texts carry Windows line ends; a terminal wants "\n".
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    out += utf8[i];
  }
  // A box may quote a unit's texts (its name, its serial number).
  return terminal_escape(out, line_breaks::kept);
}

std::string message_line(const shell_message& m) {
  return terminal_text(m.caption) + ": " + terminal_text(m.text);
}

bool confirm_on_terminal(const std::string& question_line, bool yes, std::FILE* err,
                         std::FILE* in) {
  if (yes) return true;
  std::fprintf(err, "%s\n", question_line.c_str());
  // Without a terminal on the input side no prompt is shown and nothing is read. A missing --yes
  // then counts as a refusal.
  if (!is_terminal(in)) {
    std::fprintf(err, "volmctl: not confirmed; run again with --yes to go on\n");
    return false;
  }
  std::fprintf(err, "Continue? [y/N] ");
  std::fflush(err);
  char answer[16] = {};
  // End of input or a read error counts as no. Only a first character of y or Y confirms, so an
  // empty line is no.
  if (!std::fgets(answer, sizeof answer, in)) return false;
  return answer[0] == 'y' || answer[0] == 'Y';
}

std::array<std::uint8_t, 6> unit_mac(const device_record& rec) {
  std::array<std::uint8_t, 6> mac{};
  // The six MAC bytes are taken at their fixed offset in the raw info block.
  std::memcpy(mac.data(), unit_info_bytes(&rec.info) + unit_info_offset::mac, mac.size());
  return mac;
}

void print_unit_location(std::FILE* out, const std::array<std::uint8_t, 6>& mac,
                         const std::optional<device_record>& found, bool after_change) {
  const std::string mac_hex = mac_text(mac.data());
  if (!found) {
    std::fprintf(out, "Unit %s was not found by a new search.\n", mac_hex.c_str());
    return;
  }
  // The address and the note come from the unit, so both are escaped before printing.
  std::fprintf(out, "Unit %s is %sat %s (%s).\n", mac_hex.c_str(), after_change ? "now " : "",
               terminal_escape(to_utf8(found->ip_text)).c_str(),
               terminal_escape(to_utf8(row_note_text(*found))).c_str());
}

nlohmann::json found_json(const std::optional<device_record>& found) {
  return found ? device_json(*found, 1) : nlohmann::json(nullptr);
}

std::string json_dump(const nlohmann::json& j) {
  // The output uses an indent of two spaces and leaves non-ASCII unescaped; invalid UTF-8 is
  // replaced with U+FFFD instead of throwing.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string hex_bytes(const std::uint8_t* bytes, std::size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    // The high nibble comes first: 0x3A gives "3A".
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace volm
