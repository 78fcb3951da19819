/*
 * Converts between a unit's raw info block and assign_ip_request, and from a request to the
 * ip_settings the device operations take. Addresses are read and written as four raw bytes at
 * unit_info_offset positions, and texts are parsed with parse_dotted.
 */
#include "app/assign_ip_request.h"

#include <cstring>

#include "app/ip_rules.h"
#include "platform/result_codes.h"

namespace volm {
namespace {

namespace uo = unit_info_offset;

ipv4_octets octets_at(const device_record& rec, std::size_t offset) {
  // The bytes are taken in stored order, so dotted_text shows them first to last.
  const std::uint8_t* info = unit_info_bytes(&rec.info);
  return {info[offset], info[offset + 1], info[offset + 2], info[offset + 3]};
}

void put_octets(device_record& rec, std::size_t offset, const ipv4_octets& a) {
  std::memcpy(unit_info_bytes(&rec.info) + offset, a.data(), a.size());
}

// Copies the text's address into a settings field; false when it is none.
bool convert_field(const std::string& text, std::uint8_t field[4]) {
  ipv4_octets a{255, 255, 255, 255};
  bool ok = parse_dotted(text, &a);
  if (!ok) a = {255, 255, 255, 255};
  std::memcpy(field, a.data(), a.size());
  return ok;
}

}  // namespace

assign_ip_request assign_ip_request_from_record(const device_record& rec, bool by_mac) {
  const std::uint8_t* info = unit_info_bytes(&rec.info);
  assign_ip_request req;
  req.automatic = info[uo::cur_dhcp] != 0;
  req.address = dotted_text(octets_at(rec, uo::cur_ip));
  req.mask = dotted_text(octets_at(rec, uo::cur_mask));
  req.gateway = dotted_text(octets_at(rec, uo::cur_gateway));
  std::memcpy(req.mac.data(), info + uo::mac, MAC_BYTES);
  // The two bytes after the MAC come from mac_tail and are carried unchanged into the settings'
  // mac_tail.
  std::memcpy(req.mac.data() + MAC_BYTES, info + uo::mac_tail, REQUEST_MAC_BYTES - MAC_BYTES);
  req.by_mac = by_mac;
  return req;
}

device_record assign_by_mac_template_record() {
  device_record rec;
  // Zeroing first gives a zero MAC, gateway, status and every other field; only the lines below
  // set values.
  std::memset(&rec, 0, sizeof rec);
  rec.kind = DEVICE_KIND;
  std::uint8_t* info = unit_info_bytes(&rec.info);
  // The configured dhcp byte is 255 while cur_dhcp is 1, so assign_ip_request_from_record reads
  // this record as automatic.
  info[uo::dhcp] = 255;
  info[uo::cur_dhcp] = 1;
  const ipv4_octets address{192, 168, 91, 60};
  const ipv4_octets mask{255, 255, 255, 0};
  put_octets(rec, uo::cfg_ip, address);
  put_octets(rec, uo::cfg_mask, mask);
  put_octets(rec, uo::cur_ip, address);
  put_octets(rec, uo::cur_mask, mask);
  return rec;
}

int ip_settings_from_request(const assign_ip_request& req, ip_settings* out) {
  *out = ip_settings{};
  out->dhcp = req.automatic ? 1 : 0;
  bool ok = convert_field(req.address, out->ip);
  // The conversion comes before && ok, so all three fields are filled even after an earlier one
  // failed.
  ok = convert_field(req.mask, out->mask) && ok;
  ok = convert_field(req.gateway, out->gateway) && ok;
  std::memcpy(out->mac, req.mac.data(), MAC_BYTES);
  std::memcpy(out->mac_tail, req.mac.data() + MAC_BYTES, REQUEST_MAC_BYTES - MAC_BYTES);
  return ok ? RC_SUCCESS : RC_INVALID_PARAMETER;
}

}  // namespace volm
