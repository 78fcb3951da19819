/*
 * Turns the simulator's JSON configuration into sim_unit values. parse_config parses the text with
 * nlohmann::json and hands the root to read_units, which reads each unit with read_unit. read_unit
 * first fills defaults from the unit's index and preset, then lets each present key override them
 * through small get_ helpers. Every helper checks type and range, and at the first problem throws
 * config_error carrying the JSON path; parse_config turns that into RC_INVALID_DATA and a one-line
 * message. Unit addresses must differ across the list.
 */
#include "sim/sim_config.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "platform/result_codes.h"
#include "platform/sockets.h"
#include "sim/misbehaviour.h"

namespace volm::sim {
namespace {

using json = nlohmann::json;

// Thrown inside this file only, to leave a deep walk at the first problem;
// parse_config turns it into a result code.
struct config_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Identity defaults of each family the program tells apart, so a test can
// ask for "a MOTA7 unit" without spelling out its identity.
struct preset {
  const char* name;
  const char* device_name;
  const char* model;
  std::uint16_t firmware;
  const char* sdata;
};

// The first entry is the one get_preset falls back to when a unit names no preset, so it must stay
// first.
constexpr preset PRESETS[] = {
    {"generic", "KVELO5-GW", "G1", 512, ""}, {"mota7", "MOTA7-GW", "A1", 300, ""},
    {"motu7", "MOTU7-GW", "U1", 300, ""},    {"plx4", "PLX4100", "P4", 637, ""},
    {"ozu", "OZU-LINK", "Z1", 210, "OZU"},   {"brask_kvelo", "BRASK-KVELO", "BK", 400, ""},
};

// Builds "where: what", such as "units[2].mac: ...". Being noreturn lets helpers such as
// get_tcp_ports and get_choice end on a call to fail with no return statement.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw config_error(where + ": " + what);
}

// `more` lets a long list of keys come in two parts.
void check_keys(const json& object, const std::string& where,
                std::initializer_list<const char*> known,
                std::initializer_list<const char*> more = {}) {
  // Only unknown keys are refused; missing ones are left to the caller's defaults.
  if (!object.is_object()) fail(where, "expected an object");
  for (const auto& item : object.items()) {
    bool ok = false;
    for (const char* k : known) ok = ok || item.key() == k;
    for (const char* k : more) ok = ok || item.key() == k;
    if (!ok) fail(where, "unknown key \"" + item.key() + "\"");
  }
}

std::string get_text(const json& v, const std::string& where, std::size_t max_bytes) {
  if (!v.is_string()) fail(where, "expected a text");
  std::string text = v.get<std::string>();
  // The limit counts bytes, not characters, so a text with multi-byte UTF-8 characters reaches it
  // sooner.
  if (text.size() > max_bytes)
    fail(where, "\"" + text + "\" is longer than " + std::to_string(max_bytes) + " bytes");
  return text;
}

long get_integer(const json& v, const std::string& where, long low, long high) {
  // Only JSON integers pass: 5.0 and "5" are refused. The range is inclusive at both ends.
  if (!v.is_number_integer()) fail(where, "expected an integer");
  const long n = v.get<long>();
  if (n < low || n > high)
    fail(where,
         std::to_string(n) + " is outside " + std::to_string(low) + ".." + std::to_string(high));
  return n;
}

bool get_bool(const json& v, const std::string& where) {
  if (!v.is_boolean()) fail(where, "expected true or false");
  return v.get<bool>();
}

std::uint32_t get_ipv4(const json& v, const std::string& where) {
  if (!v.is_string()) fail(where, "expected a dotted IPv4 address");
  std::uint32_t address = 0;
  const std::string text = v.get<std::string>();
  if (!net::parse_ipv4(text.c_str(), &address))
    fail(where, "\"" + text + "\" is not a dotted IPv4 address");
  return address;
}

sim_date get_date(const json& v, const std::string& where) {
  if (!v.is_string()) fail(where, "expected a date YYYY-MM-DD");
  const std::string text = v.get<std::string>();
  unsigned year = 0, month = 0, day = 0;
  char tail = 0;
  // sscanf returns 3 only when nothing follows the day, since any trailing character is read into
  // tail and makes it 4. A day up to 31 is accepted for every month, and the year is not checked
  // beyond its four digits.
  if (std::sscanf(text.c_str(), "%4u-%2u-%2u%c", &year, &month, &day, &tail) != 3 || month < 1 ||
      month > 12 || day < 1 || day > 31)
    fail(where, "\"" + text + "\" is not a date YYYY-MM-DD");
  return {static_cast<std::uint16_t>(year), static_cast<std::uint8_t>(month),
          static_cast<std::uint8_t>(day)};
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // -1 marks a character that is not a hexadecimal digit, which get_mac tests for.
  return -1;
}

// Twelve hexadecimal digits, optionally grouped by ':' or '-'.
std::array<std::uint8_t, 6> get_mac(const json& v, const std::string& where) {
  if (!v.is_string()) fail(where, "expected 12 hexadecimal digits");
  const std::string text = v.get<std::string>();
  std::string digits;
  for (char c : text)
    if (c != ':' && c != '-') digits += c;
  std::array<std::uint8_t, 6> mac{};
  bool ok = digits.size() == 12;
  for (std::size_t i = 0; ok && i < 6; ++i) {
    const int hi = hex_digit(digits[2 * i]), lo = hex_digit(digits[2 * i + 1]);
    ok = hi >= 0 && lo >= 0;
    // Each pair becomes one byte, high digit first: "4F" gives 4 << 4 | 15 = 0x4F. The loop stops
    // at the first pair holding a non-digit.
    if (ok) mac[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  if (!ok) fail(where, "\"" + text + "\" is not a MAC address of 12 hexadecimal digits");
  return mac;
}

template <std::size_t N>
std::array<std::uint8_t, N> get_bytes(const json& v, const std::string& where) {
  if (!v.is_array() || v.size() != N)
    fail(where, "expected an array of " + std::to_string(N) + " bytes");
  std::array<std::uint8_t, N> bytes{};
  for (std::size_t i = 0; i < N; ++i)
    bytes[i] =
        static_cast<std::uint8_t>(get_integer(v[i], where + "[" + std::to_string(i) + "]", 0, 255));
  return bytes;
}

// "10001": both 10001 and 10011 accept; "10011": only that one; both
// serve the configuration blocks on port 80 as well. "none": no TCP at all;
// or an explicit array of ports, which is taken as it is.
std::vector<std::uint16_t> get_tcp_ports(const json& v, const std::string& where) {
  if (v.is_array()) {
    std::vector<std::uint16_t> ports;
    for (std::size_t i = 0; i < v.size(); ++i)
      ports.push_back(static_cast<std::uint16_t>(
          get_integer(v[i], where + "[" + std::to_string(i) + "]", 1, 65535)));
    // An explicit array is used in its own order with duplicates kept, and port 80 is not added to
    // it; an empty array means no TCP, like "none".
    return ports;
  }
  // A value that is neither an array nor a string reads as an empty text and so fails below.
  const std::string text = v.is_string() ? v.get<std::string>() : "";
  if (text == "10001") return {10001, 10011, 80};
  if (text == "10011") return {10011, 80};
  if (text == "none") return {};
  fail(where, "expected \"10001\", \"10011\", \"none\" or an array of ports");
}

unsigned get_faults(const json& v, const std::string& where) {
  if (!v.is_array()) fail(where, "expected an array of fault names");
  unsigned faults = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::string item = where + "[" + std::to_string(i) + "]";
    const std::string name = get_text(v[i], item, 64);
    unsigned fault = 0;
    if (!fault_from_name(name, &fault)) fail(item, "unknown fault \"" + name + "\"");
    // Bits are OR'd together, so naming a fault twice changes nothing.
    faults |= fault;
  }
  return faults;
}

const preset& get_preset(const json& unit, const std::string& where) {
  // An absent key gives the generic preset. A present one must be a text of at most 32 bytes that
  // exactly matches a name in PRESETS.
  if (!unit.contains("preset")) return PRESETS[0];
  const std::string name = get_text(unit["preset"], where + ".preset", 32);
  for (const preset& p : PRESETS)
    if (name == p.name) return p;
  fail(where + ".preset", "unknown preset \"" + name + "\"");
}

void read_ident(const json& v, const std::string& where, sim_ident* ident) {
  check_keys(v, where,
             {"device_name", "model", "oem_name", "serial_number", "firmware", "fw_date", "sdata"});
  if (v.contains("device_name"))
    ident->device_name = get_text(v["device_name"], where + ".device_name", DEVICE_NAME_WIDTH);
  if (v.contains("model")) ident->model = get_text(v["model"], where + ".model", MODEL_WIDTH);
  if (v.contains("oem_name"))
    ident->oem_name = get_text(v["oem_name"], where + ".oem_name", OEM_NAME_WIDTH);
  if (v.contains("serial_number"))
    ident->serial_number =
        get_text(v["serial_number"], where + ".serial_number", SERIAL_NUMBER_WIDTH);
  if (v.contains("firmware"))
    ident->firmware =
        static_cast<std::uint16_t>(get_integer(v["firmware"], where + ".firmware", 0, 65535));
  if (v.contains("fw_date")) ident->fw_date = get_date(v["fw_date"], where + ".fw_date");
  if (v.contains("sdata")) ident->sdata = get_text(v["sdata"], where + ".sdata", SDATA_WIDTH);
}

void read_settings(const json& v, const std::string& where, sim_ip_settings* s) {
  // Keys are checked by the callers, because "current" also allows "dhcp" besides these three.
  if (v.contains("ip")) s->ip = get_ipv4(v["ip"], where + ".ip");
  if (v.contains("mask")) s->mask = get_ipv4(v["mask"], where + ".mask");
  if (v.contains("gateway")) s->gateway = get_ipv4(v["gateway"], where + ".gateway");
}

std::uint32_t mask_24() {
  std::uint32_t mask = 0;
  // The mask is parsed from dotted text so that it has the same byte order as addresses read by
  // get_ipv4.
  net::parse_ipv4("255.255.255.0", &mask);
  return mask;
}

// A unit's own address must be one it can answer from.
void check_unit_address(std::uint32_t address, const std::string& where) {
  if (!usable_unit_address(address))
    fail(where, ipv4_text(address) + " cannot be a unit's own address");
}

// The framed baud code a unit reports when none is configured: the one that
// matches its serial settings' baud index (115200 -> 0, 230400 -> 1,
// 460800 -> 2, 921600 -> 3; other rates read as 230400).
std::uint8_t baud_code_of_index(std::uint8_t index) {
  // Index 7 gives 0, 9 gives 2, 10 gives 3, and every other index gives 1.
  switch (index) {
    case 7:
      return 0;
    case 9:
      return 2;
    case 10:
      return 3;
    default:
      return 1;
  }
}

void read_baud_codes(const json& v, const std::string& where, sim_unit* u) {
  // The default follows byte 1 of the serial record, so read_unit must call this after "serial" is
  // read; an explicit baud_code then replaces it.
  u->baud_code = baud_code_of_index(u->serial[1]);
  if (v.contains("baud_code"))
    u->baud_code =
        static_cast<std::uint8_t>(get_integer(v["baud_code"], where + ".baud_code", 0, 255));
  if (v.contains("dip_baud_code"))
    u->dip_baud_code =
        static_cast<std::uint8_t>(get_integer(v["dip_baud_code"], where + ".dip_baud_code", 0, 15));
}

// What the configuration blocks and the serial settings over UDP need.
void read_block_settings(const json& v, const std::string& where, sim_unit* u) {
  if (v.contains("ignore_udp")) u->ignore_udp = get_bool(v["ignore_udp"], where + ".ignore_udp");
  if (v.contains("keep_identity"))
    u->keep_identity = get_bool(v["keep_identity"], where + ".keep_identity");
  if (v.contains("restart_ms"))
    u->restart_ms = get_integer(v["restart_ms"], where + ".restart_ms", 0, 600000);
  if (v.contains("http_drip_ms"))
    u->http_drip_ms = get_integer(v["http_drip_ms"], where + ".http_drip_ms", 1, 60000);
  if (v.contains("serial_tail"))
    u->serial_tail = get_bytes<8>(v["serial_tail"], where + ".serial_tail");
  if (v.contains("tcp_drip_ms"))
    u->tcp_drip_ms = get_integer(v["tcp_drip_ms"], where + ".tcp_drip_ms", 1, 60000);
  if (v.contains("misbehave")) {
    const json& list = v["misbehave"];
    if (!list.is_array()) fail(where + ".misbehave", "expected an array of names");
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string item = where + ".misbehave[" + std::to_string(i) + "]";
      const std::string name = get_text(list[i], item, 64);
      unsigned bit = 0;
      if (!misbehaviour_from_name(name, &bit)) fail(item, "unknown misbehaviour \"" + name + "\"");
      // Names are OR'd into whatever misbehaviour the unit already holds, and an unknown name
      // fails at its own index.
      u->misbehaviour |= bit;
    }
  }
}

// One of a few named values; the message lists them all.
template <class T>
T get_choice(const json& v, const std::string& where,
             std::initializer_list<std::pair<const char*, T>> choices) {
  const std::string text = get_text(v, where, 32);
  std::string names;
  for (const auto& [name, value] : choices) {
    if (text == name) return value;
    // The name list is built as the loop runs, so it is complete only when nothing matched. That
    // is the only case that uses it, giving e.g. "... is not one of requester, broadcast,
    // subnet_broadcast".
    names += (names.empty() ? "" : ", ") + std::string(name);
  }
  fail(where, "\"" + text + "\" is not one of " + names);
}

// How the unit answers a search and an assignment by MAC.
void read_answer_settings(const json& v, const std::string& where, sim_unit* u) {
  using mode = sim_unit::answer_mode;
  using shape = sim_unit::reply_shape;
  if (v.contains("answer_by"))
    u->answer_by = get_choice<mode>(v["answer_by"], where + ".answer_by",
                                    {{"requester", mode::requester},
                                     {"broadcast", mode::broadcast},
                                     {"subnet_broadcast", mode::subnet_broadcast}});
  if (v.contains("search_reply"))
    u->search_reply = get_choice<shape>(v["search_reply"], where + ".search_reply",
                                        {{"normal", shape::normal},
                                         {"status_command", shape::status_command},
                                         {"length_overstated", shape::length_overstated},
                                         {"oversized", shape::oversized}});
  if (v.contains("reply_port"))
    u->reply_port =
        static_cast<std::uint16_t>(get_integer(v["reply_port"], where + ".reply_port", 1, 65535));
  if (v.contains("flood")) u->flood = get_integer(v["flood"], where + ".flood", 0, 1000000);
  if (v.contains("ignore_mac_settings"))
    u->ignore_mac_settings = get_bool(v["ignore_mac_settings"], where + ".ignore_mac_settings");
}

sim_unit read_unit(const json& v, std::size_t index) {
  const std::string where = "units[" + std::to_string(index) + "]";
  // The accepted keys come in two lists through check_keys' second parameter. A new key must be
  // added to one of them and read below, or it is refused as unknown.
  check_keys(
      v, where,
      {"name",      "address",     "preset", "family",     "module_firmware", "module_fw_date",
       "ident",     "mac",         "dhcp",   "configured", "current",         "busy",
       "serial",    "tcp",         "faults", "late_ms",    "after_window_ms", "dip_baud_code",
       "baud_code", "dhcp_address"},
      {"ignore_udp", "keep_identity", "restart_ms", "http_drip_ms", "serial_tail", "answer_by",
       "reply_port", "flood", "search_reply", "ignore_mac_settings", "misbehave", "tcp_drip_ms"});
  // The address is the only key without a default.
  if (!v.contains("address")) fail(where, "the unit's \"address\" is missing");
  sim_unit u;
  u.address = get_ipv4(v["address"], where + ".address");
  check_unit_address(u.address, where + ".address");
  const preset& p = get_preset(v, where);
  char serial_number[16];
  // The serial number is the 1-based index modulo a million, in six digits: index 0 gives
  // "SN000001" and index 1000 gives "SN001001". The 16-byte buffer holds these 8 characters and
  // the terminator.
  std::snprintf(serial_number, sizeof serial_number, "SN%06zu", (index + 1) % 1000000);
  // The OEM name is the same for every preset, and fw_date starts value-initialised until
  // ident.fw_date sets it.
  u.ident = {p.device_name, p.model, "VOLM", serial_number, p.firmware, {}, p.sdata};
  u.name = v.contains("name") ? get_text(v["name"], where + ".name", 64)
                              : "u" + std::to_string(index + 1);
  // The default MAC ends with the 1-based index as two bytes, high first. Index 299 gives 300 =
  // 0x012C, so the last two bytes are 01 2C; within MAX_UNITS these never repeat.
  u.mac = {0x02,
           0x56,
           0x4F,
           0x00,
           static_cast<std::uint8_t>((index + 1) >> 8),
           static_cast<std::uint8_t>(index + 1)};
  u.configured = {u.address, mask_24(), 0};
  u.tcp_ports = {10001, 10011, 80};
  if (v.contains("family")) u.family = get_text(v["family"], where + ".family", 8);
  if (v.contains("module_firmware"))
    u.module_firmware = static_cast<std::uint16_t>(
        get_integer(v["module_firmware"], where + ".module_firmware", 0, 65535));
  if (v.contains("module_fw_date"))
    u.module_fw_date = get_date(v["module_fw_date"], where + ".module_fw_date");
  if (v.contains("ident")) read_ident(v["ident"], where + ".ident", &u.ident);
  if (v.contains("mac")) u.mac = get_mac(v["mac"], where + ".mac");
  if (v.contains("dhcp")) u.dhcp = get_bool(v["dhcp"], where + ".dhcp");
  if (v.contains("configured")) {
    check_keys(v["configured"], where + ".configured", {"ip", "mask", "gateway"});
    read_settings(v["configured"], where + ".configured", &u.configured);
  }
  if (v.contains("current")) {
    const json& c = v["current"];
    check_keys(c, where + ".current", {"dhcp", "ip", "mask", "gateway"});
    if (c.contains("dhcp")) u.cur_dhcp = get_bool(c["dhcp"], where + ".current.dhcp");
    read_settings(c, where + ".current", &u.current);
  }
  if (v.contains("busy")) u.busy = get_bytes<2>(v["busy"], where + ".busy");
  if (v.contains("serial")) u.serial = get_bytes<4>(v["serial"], where + ".serial");
  if (v.contains("tcp")) u.tcp_ports = get_tcp_ports(v["tcp"], where + ".tcp");
  if (v.contains("faults")) u.faults = get_faults(v["faults"], where + ".faults");
  if (v.contains("late_ms")) u.late_ms = get_integer(v["late_ms"], where + ".late_ms", 0, 600000);
  if (v.contains("after_window_ms"))
    u.after_window_ms = get_integer(v["after_window_ms"], where + ".after_window_ms", 0, 600000);
  read_baud_codes(v, where, &u);
  read_block_settings(v, where, &u);
  read_answer_settings(v, where, &u);
  // dhcp_address must pass the same check as the unit's own address.
  if (v.contains("dhcp_address")) {
    u.dhcp_address = get_ipv4(v["dhcp_address"], where + ".dhcp_address");
    check_unit_address(u.dhcp_address, where + ".dhcp_address");
  }
  return u;
}

std::vector<sim_unit> read_units(const json& root) {
  check_keys(root, "config", {"units"});
  // A missing, non-array or empty "units" fails with the same message.
  if (!root.contains("units") || !root["units"].is_array() || root["units"].empty())
    fail("config", "expected \"units\": a non-empty array of units");
  const json& list = root["units"];
  // This is checked before any unit is read, so an oversized list fails without parsing its units.
  if (list.size() > MAX_UNITS) fail("config", "more than " + std::to_string(MAX_UNITS) + " units");
  std::vector<sim_unit> units;
  std::set<std::uint32_t> addresses;
  for (std::size_t i = 0; i < list.size(); ++i) {
    units.push_back(read_unit(list[i], i));
    // Each unit is parsed before its address is compared, so an error inside unit i is reported
    // ahead of a duplicate address. The duplicate message names the later of the two units.
    if (!addresses.insert(units.back().address).second)
      fail("units[" + std::to_string(i) + "].address",
           ipv4_text(units.back().address) + " is already another unit's address");
  }
  return units;
}

}  // namespace

int parse_config(const char* text, std::size_t size, std::vector<sim_unit>* units,
                 std::string* error) {
  try {
    // *units is assigned only when the whole configuration reads, so on failure the caller's
    // vector is unchanged.
    const json root = json::parse(text, text + size);
    *units = read_units(root);
    return RC_SUCCESS;
  } catch (const json::parse_error& e) {
    *error = std::string("config: not valid JSON: ") + e.what();
  } catch (const config_error& e) {
    *error = e.what();
  } catch (const std::exception& e) {
    *error = std::string("config: ") + e.what();
  }
  // Other exceptions get a "config: " prefix here, while a config_error message already starts
  // with its path.
  return RC_INVALID_DATA;
}

int load_config(const char* path, std::vector<sim_unit>* units, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = std::string("cannot read the configuration file ") + path;
    return RC_FILE_NOT_FOUND;
  }
  // The file is read whole and in binary, and its size is passed on, so the text need not end in a
  // terminator.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse_config(text.data(), text.size(), units, error);
}

}  // namespace volm::sim
