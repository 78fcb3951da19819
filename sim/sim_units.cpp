/*
 * Turns a simulated unit's table entry into the fixed 192-byte unit info block and the 64-byte
 * identity block, and reads an identity block back into its fields. Texts go in NUL-padded and
 * come out with trailing NULs trimmed; addresses are copied byte for byte in network order. The
 * same file maps fault bits to and from their configuration names through one table. It also picks
 * the TCP protocol a unit speaks from its built identity block, checks whether an address can be a
 * unit's own, and formats an address as dotted text.
 */
#include "sim/sim_units.h"

#include <algorithm>
#include <cstring>

#include "platform/sockets.h"
#include "protocol/byte_order.h"

namespace volm::sim {
namespace {

namespace uo = unit_info_offset;
namespace io = dev_info_offset;

struct fault_entry {
  unsigned fault;
  const char* name;
};

// The one table that ties fault bits to names; faults_text joins names in this order, not bit
// order, so directed_only and broadcast_only come before tcp_silent, and lookups take the first
// matching row.
constexpr fault_entry FAULTS[] = {
    {FAULT_BAD_CHECKSUM, "bad_checksum"},
    {FAULT_REQUEST_MAGIC, "request_magic"},
    {FAULT_PAYLOAD_188, "payload_188"},
    {FAULT_PAYLOAD_196, "payload_196"},
    {FAULT_FOREIGN_FAMILY, "foreign_family"},
    {FAULT_TWICE, "twice"},
    {FAULT_SILENT, "silent"},
    {FAULT_LATE, "late"},
    {FAULT_AFTER_WINDOW, "after_window"},
    {FAULT_DIRECTED_ONLY, "directed_only"},
    {FAULT_BROADCAST_ONLY, "broadcast_only"},
    {FAULT_TCP_SILENT, "tcp_silent"},
    {FAULT_TCP_SHORT, "tcp_short"},
    {FAULT_PROBE_STATUS, "probe_status"},
    {FAULT_SET_IP_WRONG_CMD, "set_ip_wrong_cmd"},
    {FAULT_IDENTIFY_DTX, "identify_dtx"},
    {FAULT_NSWO_REFUSED, "nswo_refused"},
    {FAULT_MAC_NO_ACK, "mac_no_ack"},
    {FAULT_HTTP_404, "http_404"},
    {FAULT_HTTP_SHORT_BODY, "http_short_body"},
    {FAULT_HTTP_ODD_BODY, "http_odd_body"},
    {FAULT_HTTP_STATUS_8007, "http_status_8007"},
    {FAULT_HTTP_STATUS_8001, "http_status_8001"},
    {FAULT_HTTP_STATUS_8002, "http_status_8002"},
    {FAULT_HTTP_SILENT, "http_silent"},
    {FAULT_HTTP_DRIP, "http_drip"},
    {FAULT_HTTP_ENDLESS, "http_endless"},
    {FAULT_SERIAL_ANSWER_16, "serial_answer_16"},
    {FAULT_SERIAL_ANSWER_4, "serial_answer_4"},
    {FAULT_SERIAL_STATUS_BUSY, "serial_status_busy"},
};

// NUL-padded text; the configuration reader has already refused texts that
// do not fit, the cut here only keeps a programming slip from overrunning.
void put_text(std::uint8_t* field, std::size_t width, const std::string& text) {
  // Zeroing the whole width first gives the NUL padding; a text exactly width long is stored with
  // no terminating NUL.
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), std::min(text.size(), width));
}

// Copies the four bytes as held, so an address in network order lands in the block in dotted
// order.
void put_ipv4(std::uint8_t* field, std::uint32_t address) { std::memcpy(field, &address, 4); }

// IP, mask and gateway sit in three consecutive 4-byte slots from ip_offset; used for both the
// configured and the current settings.
void put_settings(std::uint8_t* block, std::size_t ip_offset, const sim_ip_settings& s) {
  put_ipv4(block + ip_offset, s.ip);
  put_ipv4(block + ip_offset + 4, s.mask);
  put_ipv4(block + ip_offset + 8, s.gateway);
}

void put_ident(std::uint8_t* d, const sim_ident& ident) {
  put_text(d + io::device_name, DEVICE_NAME_WIDTH, ident.device_name);
  put_text(d + io::model, MODEL_WIDTH, ident.model);
  put_text(d + io::oem_name, OEM_NAME_WIDTH, ident.oem_name);
  put_text(d + io::serial_number, SERIAL_NUMBER_WIDTH, ident.serial_number);
  detail::put_le16(d + io::firmware, ident.firmware);
  detail::put_le16(d + io::fw_year, ident.fw_date.year);
  d[io::fw_month] = ident.fw_date.month;
  d[io::fw_day] = ident.fw_date.day;
  // The two reserved bytes follow the day byte directly, so ident_from_bytes reads them back from
  // the same place unchanged.
  std::memcpy(d + io::fw_day + 1, ident.reserved.data(), ident.reserved.size());
  put_text(d + io::sdata, SDATA_WIDTH, ident.sdata);
}

// The field's bytes without its trailing NULs; NULs inside are kept.
std::string get_text(const std::uint8_t* field, std::size_t width) {
  std::size_t size = width;
  while (size > 0 && field[size - 1] == 0) --size;
  return std::string(reinterpret_cast<const char*>(field), size);
}

}  // namespace

const char* fault_name(unsigned fault) {
  for (const fault_entry& e : FAULTS)
    if (e.fault == fault) return e.name;
  // Only an exact single bit matches; a set of several bits, or a bit missing from the table,
  // gives null.
  return nullptr;
}

bool fault_from_name(const std::string& name, unsigned* fault) {
  for (const fault_entry& e : FAULTS) {
    if (name == e.name) {
      *fault = e.fault;
      return true;
    }
  }
  return false;
}

std::string faults_text(unsigned faults) {
  std::string text;
  for (const fault_entry& e : FAULTS) {
    // Bits outside the table are skipped; for example FAULT_BAD_CHECKSUM | FAULT_TWICE gives
    // "bad_checksum+twice".
    if ((faults & e.fault) == 0) continue;
    if (!text.empty()) text += '+';
    text += e.name;
  }
  return text.empty() ? "none" : text;
}

void build_unit_info(const sim_unit& unit, std::uint8_t out[UNIT_INFO_SIZE]) {
  // Zeroing first leaves every byte that the fields below do not cover at 0.
  std::memset(out, 0, UNIT_INFO_SIZE);
  put_text(out + uo::family, 8, unit.family);
  detail::put_le16(out + uo::module_firmware, unit.module_firmware);
  detail::put_le16(out + uo::module_fw_year, unit.module_fw_date.year);
  out[uo::module_fw_month] = unit.module_fw_date.month;
  out[uo::module_fw_day] = unit.module_fw_date.day;
  out[uo::busy_a] = unit.busy[0];
  out[uo::busy_b] = unit.busy[1];
  out[uo::dhcp] = unit.dhcp ? 1 : 0;
  put_settings(out, uo::cfg_ip, unit.configured);
  std::memcpy(out + uo::mac, unit.mac.data(), unit.mac.size());
  std::memcpy(out + uo::serial, unit.serial.data(), unit.serial.size());
  put_ident(out + uo::ident, unit.ident);
  out[uo::cur_dhcp] = unit.cur_dhcp ? 1 : 0;
  put_settings(out, uo::cur_ip, unit.current);
}

void build_ident(const sim_unit& unit, std::uint8_t out[DEV_INFO_SIZE]) {
  std::memset(out, 0, DEV_INFO_SIZE);
  put_ident(out, unit.ident);
}

sim_ident ident_from_bytes(const std::uint8_t in[DEV_INFO_SIZE]) {
  sim_ident ident;
  ident.device_name = get_text(in + io::device_name, DEVICE_NAME_WIDTH);
  ident.model = get_text(in + io::model, MODEL_WIDTH);
  ident.oem_name = get_text(in + io::oem_name, OEM_NAME_WIDTH);
  ident.serial_number = get_text(in + io::serial_number, SERIAL_NUMBER_WIDTH);
  ident.firmware = detail::get_le16(in + io::firmware);
  ident.fw_date = {detail::get_le16(in + io::fw_year), in[io::fw_month], in[io::fw_day]};
  std::memcpy(ident.reserved.data(), in + io::fw_day + 1, ident.reserved.size());
  ident.sdata = get_text(in + io::sdata, SDATA_WIDTH);
  return ident;
}

tcp_protocol tcp_protocol_of(const sim_unit& unit) {
  // The identity checks take a built block, so the unit's fields are serialized first and judged
  // as a received block would be.
  dev_info ident{};
  build_ident(unit, ident.bytes);
  // Order decides ties: a unit that passes is_mota7 speaks dev frames even if its name also starts
  // with PLX4.
  if (is_mota7(&ident)) return tcp_protocol::dev_frames;
  // A PLX4 pump speaks its frames whatever its firmware; only the program
  // decides by the firmware whether it uses them.
  if (unit.ident.device_name.rfind("PLX4", 0) == 0) return tcp_protocol::net_frames;
  if (is_oem_ozu(&ident) || is_motu7(&ident)) return tcp_protocol::text_dialogue;
  return tcp_protocol::none;
}

bool usable_unit_address(std::uint32_t address) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&address);
  return address != 0 && b[0] < 224;
}

std::string ipv4_text(std::uint32_t address) {
  // 16 bytes hold the longest dotted text, 15 characters, plus its NUL.
  char text[16];
  net::format_ipv4(address, text, sizeof text);
  return text;
}

}  // namespace volm::sim
