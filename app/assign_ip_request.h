// What an IP assignment asks for: the request the Assign IP dialog edits,
// how it starts from a unit's record, and the settings record it becomes
// for the device operations.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "protocol/device_record.h"

namespace volm {

inline constexpr std::size_t REQUEST_MAC_BYTES = 8;

struct assign_ip_request {
  bool automatic = false;  // obtain the address by DHCP
  // Dotted IPv4 texts; after a confirmed dialog always "%d.%d.%d.%d".
  std::string address;
  std::string mask;
  std::string gateway;
  // The unit's MAC followed by the two bytes after it in its info block; an
  // assignment by MAC replaces the first six with the typed MAC.
  std::array<std::uint8_t, REQUEST_MAC_BYTES> mac{};
  bool by_mac = false;  // the MAC is typed by the user and the unit addressed by it
};

// Starts a request from the unit's current settings: automatic = cur_dhcp,
// the texts from cur_ip, cur_mask and cur_gateway, mac = mac + mac_tail.
assign_ip_request assign_ip_request_from_record(const device_record& rec, bool by_mac);

// The stand-in record of "Assign IP by MAC", which has no unit selected:
// automatic, 192.168.91.60 / 255.255.255.0, gateway 0.0.0.0, MAC all zero,
// status 0.
device_record assign_by_mac_template_record();

// The settings for the device operations: dhcp = automatic, ip, mask and
// gateway from the texts, target = the eight mac bytes. A text that is not
// a dotted address leaves 255.255.255.255 in its field (the classic
// conversion's error value) and makes the result RC_INVALID_PARAMETER;
// otherwise 0.
int ip_settings_from_request(const assign_ip_request& req, ip_settings* out);

}  // namespace volm
