/*
 * Turns the text of a commissioning plan into checked rows, collecting every problem instead of
 * stopping at the first. read_plan caps the size, parses the CSV, and then maps the header to
 * column positions with read_header. It turns each data row into a plan_row with read_row, where
 * missing masks and gateways get defaults and every address text is rewritten in canonical dotted
 * form. check_across_rows then looks across the rows that parsed for repeated MACs and addresses
 * and for addresses off this PC's subnets. Rows come back even when problems were found, so
 * callers must look at problems first.
 */
#include "cli/assign_plan.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "app/ip_rules.h"
#include "cli/argument_checks.h"
#include "cli/csv_reader.h"

namespace volm {
namespace {

// Header names and field values are compared in this form, so " MAC " matches mac and "DHCP" in
// the ip column counts as dhcp.
std::string lower_trimmed(std::string text) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && blank(static_cast<unsigned char>(text[start]))) ++start;
  text.erase(0, start);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Field positions of the four known columns, -1 when the header leaves one out; count is the
// header's width, which every row must match.
struct columns {
  int mac = -1, ip = -1, mask = -1, gateway = -1;
  std::size_t count = 0;
};

// Reports every unknown or repeated name before giving up, so one run lists all header faults. For
// example, "MAC, IP" yields mac=0, ip=1, count=2.
std::optional<columns> read_header(const csv_record& header, std::vector<std::string>* problems) {
  columns c;
  c.count = header.fields.size();
  // Pointers to members let one lookup both recognise a name and pick the member to fill.
  const std::map<std::string, int columns::*> known = {{"mac", &columns::mac},
                                                       {"ip", &columns::ip},
                                                       {"mask", &columns::mask},
                                                       {"gateway", &columns::gateway}};
  bool ok = true;
  for (std::size_t i = 0; i < header.fields.size(); ++i) {
    const std::string name = lower_trimmed(header.fields[i]);
    const auto it = known.find(name);
    if (it == known.end()) {
      problems->push_back("line " + std::to_string(header.line) + ": unknown column \"" +
                          header.fields[i] + "\" (the columns are mac,ip,mask,gateway)");
      ok = false;
    } else if (c.*(it->second) >= 0) {
      problems->push_back("line " + std::to_string(header.line) + ": column " + name + " twice");
      ok = false;
    } else {
      c.*(it->second) = static_cast<int>(i);
    }
  }
  // Only mac and ip are required; mask and gateway stay -1 and read as empty fields.
  if (c.mac < 0 || c.ip < 0) {
    problems->push_back("line " + std::to_string(header.line) +
                        ": the header must name the columns mac and ip (mask and gateway may "
                        "follow)");
    ok = false;
  }
  if (!ok) return std::nullopt;
  return c;
}

// A column the header left out reads as an empty field rather than an index into the row.
std::string field_at(const csv_record& r, int column) {
  return column < 0 ? std::string() : lower_trimmed(r.fields[static_cast<std::size_t>(column)]);
}

// The mask a static row without one takes.
std::string default_mask(const ipv4_octets& address, const interface_lister& interfaces) {
  // The mask of a local interface holding the address is preferred; only when local_network_of
  // does not return 0 is the class mask of the first octet used. If neither is available, an empty
  // text comes back and read_row's mask checks judge it.
  std::uint32_t network = 0, mask = 0;
  if (local_network_of(network_from_octets(address), &network, &mask, interfaces) == 0) {
    return dotted_text(octets_from_network(mask));
  }
  const auto by_class = class_mask_for(address[0]);
  return by_class ? dotted_text(*by_class) : std::string();
}

// One row's fields; the reason when they are not usable.
std::optional<std::string> read_row(const csv_record& r, const columns& c,
                                    const interface_lister& interfaces, plan_row* row) {
  // The line is set before any check, so rejections and later cross-row messages can name it.
  row->line = r.line;
  if (r.fields.size() != c.count) {
    return std::to_string(r.fields.size()) + " fields where the header has " +
           std::to_string(c.count);
  }
  const std::string mac = field_at(r, c.mac);
  if (!mac_argument_ok(mac) || !parse_mac_text(mac, row->mac.data())) {
    return "\"" + mac + "\" is not a MAC address";
  }
  const std::string ip = field_at(r, c.ip);
  // A dhcp row carries only its MAC; mask and gateway fields are not looked at.
  if (ip == "dhcp") {
    row->dhcp = true;
    return std::nullopt;
  }
  ipv4_octets address{}, mask{}, gateway{};
  if (!parse_dotted(ip, &address) || !address_rule_ok(address)) {
    return "\"" + ip + "\" is not a usable unit address (or dhcp)";
  }
  // Each accepted value is stored as dotted_text of its parsed form, so later comparisons between
  // rows see one spelling per address.
  row->ip = dotted_text(address);
  row->mask = field_at(r, c.mask);
  if (row->mask.empty()) row->mask = default_mask(address, interfaces);
  if (!parse_dotted(row->mask, &mask) || !mask_rule_ok(mask, address)) {
    return "\"" + row->mask + "\" is not a usable subnet mask for " + row->ip;
  }
  row->mask = dotted_text(mask);
  row->gateway = field_at(r, c.gateway);
  if (row->gateway.empty()) row->gateway = "0.0.0.0";
  if (!parse_dotted(row->gateway, &gateway) || !gateway_rule_ok(gateway)) {
    return "\"" + row->gateway + "\" is not a usable gateway";
  }
  row->gateway = dotted_text(gateway);
  return std::nullopt;
}

// Only rows that passed read_row arrive here. A repeated entry names the line that first planned
// it, because emplace keeps the earlier line.
void check_across_rows(const std::vector<plan_row>& rows, bool yes,
                       const interface_lister& interfaces, std::vector<std::string>* problems) {
  std::map<std::array<std::uint8_t, 6>, int> macs;
  std::map<std::string, int> addresses;
  for (const plan_row& row : rows) {
    const std::string at = "line " + std::to_string(row.line) + ": ";
    const auto [m, new_mac] = macs.emplace(row.mac, row.line);
    if (!new_mac) {
      problems->push_back(at + "MAC " + mac_text(row.mac.data()) + " is planned on line " +
                          std::to_string(m->second) + " already");
    }
    // A dhcp row takes part in the MAC check only, since it has no fixed address to repeat or
    // place on a subnet.
    if (row.dhcp) continue;
    const auto [a, new_address] = addresses.emplace(row.ip, row.line);
    if (!new_address) {
      problems->push_back(at + "address " + row.ip + " is planned on line " +
                          std::to_string(a->second) + " already");
    }
    ipv4_octets address{}, mask{};
    // The results are not checked: these texts were produced by dotted_text in read_row after
    // parsing there.
    parse_dotted(row.ip, &address);
    parse_dotted(row.mask, &mask);
    // A nonzero result from on_local_subnet is reported as an address on none of this PC's
    // subnets; yes skips the check entirely.
    if (!yes &&
        on_local_subnet(network_from_octets(address), network_from_octets(mask), interfaces) != 0) {
      problems->push_back(at + row.ip + "/" + row.mask +
                          " is on none of this PC's subnets; give --yes to go on");
    }
  }
}

}  // namespace

std::string planned_text(const plan_row& row) {
  if (row.dhcp) return "dhcp";
  return row.ip + "/" + row.mask + " gateway " + row.gateway;
}

std::vector<plan_row> read_plan(std::string_view text, bool yes, std::vector<std::string>* problems,
                                const interface_lister& interfaces) {
  std::vector<plan_row> rows;
  // The size is checked before parsing, so an oversized file is never split into records.
  if (text.size() > PLAN_MAX_BYTES) {
    problems->push_back("the plan is larger than " + std::to_string(PLAN_MAX_BYTES) + " bytes");
    return rows;
  }
  std::vector<csv_record> records;
  std::string why;
  if (!parse_csv(text, &records, &why)) {
    problems->push_back(why);
    return rows;
  }
  if (records.empty()) {
    problems->push_back("the plan is empty (it needs a header line and a row per unit)");
    return rows;
  }
  // records is non-empty here, so size() - 1 is the count of data rows: 4096 rows pass and 4097
  // are refused.
  if (records.size() - 1 > PLAN_MAX_ROWS) {
    problems->push_back("more than " + std::to_string(PLAN_MAX_ROWS) + " rows");
    return rows;
  }
  const auto c = read_header(records.front(), problems);
  if (!c) return rows;
  // A header with no rows is a problem, yet the header has still been checked and reported.
  if (records.size() == 1) problems->push_back("the plan has no rows");
  for (std::size_t i = 1; i < records.size(); ++i) {
    plan_row row;
    // A bad row is reported and left out, while the remaining rows are still read, so one pass
    // reports every bad line.
    if (const auto bad = read_row(records[i], *c, interfaces, &row)) {
      problems->push_back("line " + std::to_string(records[i].line) + ": " + *bad);
    } else {
      rows.push_back(row);
    }
  }
  check_across_rows(rows, yes, interfaces, problems);
  return rows;
}

}  // namespace volm
