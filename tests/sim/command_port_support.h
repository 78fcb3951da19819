// Helpers for the tests of what units take over the command port and by
// MAC: units of each family on loopback, request frames of both framings,
// and a look at where a unit answers a search from.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/device_record.h"
#include "sim/sim_units.h"
#include "sim_test_support.h"

namespace volm::sim::test {

inline constexpr std::uint16_t COMMAND_PORT = PORT_DEVICE_COMMAND + TEST_TCP_OFFSET;

// A unit of the family that speaks `protocol` on the command port.
inline sim_unit family_unit(unsigned host, const std::string& name, tcp_protocol protocol) {
  sim_unit u;
  u.name = name;
  u.address = test_address(host);
  u.configured = {u.address, htonl(0xFFFFFF00u), 0};
  u.mac = {0x02, 0x56, 0x4F, 0x01, 0x00, static_cast<std::uint8_t>(host)};
  u.tcp_ports = {10001, 10011};
  u.ident = {"KVELO5-GW", "G1", "VOLM", "SN" + std::to_string(host), 512, {}, ""};
  if (protocol == tcp_protocol::text_dialogue)
    u.ident = {"OZU-LINK", "Z1", "VOLM", "SN", 210, {}, "OZU"};
  if (protocol == tcp_protocol::dev_frames) u.ident = {"MOTA7-GW", "A1", "VOLM", "SN", 300, {}, ""};
  if (protocol == tcp_protocol::net_frames) u.ident = {"PLX4100", "P4", "VOLM", "SN", 637, {}, ""};
  return u;
}

// A net_frame request: header built little-endian, then sealed to wire order.
inline std::vector<std::uint8_t> net_request(std::uint16_t command,
                                             std::vector<std::uint8_t> payload = {}) {
  std::vector<std::uint8_t> frame(payload.size() + DEV_FRAME_OVERHEAD, 0);
  detail::put_le16(frame.data(), NET_FRAME_MAGIC_REQUEST);
  detail::put_le16(frame.data() + NET_FRAME_OFFSET_LENGTH,
                   static_cast<std::uint16_t>(payload.size()));
  detail::put_le16(frame.data() + NET_FRAME_OFFSET_COMMAND, command);
  std::copy(payload.begin(), payload.end(), frame.begin() + DEV_FRAME_OFFSET_PAYLOAD);
  net_frame_seal(frame.data());
  return frame;
}

inline std::vector<std::uint8_t> address_bytes(std::uint32_t address) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&address);
  return {b[0], b[1], b[2], b[3]};
}

// SET_IP payloads of both framings for static settings.
inline std::vector<std::uint8_t> dev_set_ip_payload(std::uint8_t dhcp, std::uint32_t ip,
                                                    std::uint32_t mask, std::uint32_t gateway) {
  std::vector<std::uint8_t> p = {dhcp, 0, 0, 0};
  for (std::uint32_t a : {ip, mask, gateway}) {
    const auto b = address_bytes(a);
    p.insert(p.end(), b.begin(), b.end());
  }
  return p;
}
inline std::vector<std::uint8_t> net_set_ip_payload(std::uint8_t dhcp, std::uint32_t ip,
                                                    std::uint32_t mask, std::uint32_t gateway) {
  std::vector<std::uint8_t> p = dev_set_ip_payload(dhcp, ip, mask, gateway);
  p[0] = 0xC7, p[1] = 0x0F, p[2] = dhcp;
  return p;
}

// "#NSwO" line with its line feed, as the program sends it.
inline std::string nswo_line(std::uint8_t dhcp, std::uint32_t ip, std::uint32_t mask,
                             std::uint32_t gateway) {
  char text[64];
  const auto i = address_bytes(ip), m = address_bytes(mask), g = address_bytes(gateway);
  std::snprintf(text, sizeof text, "#NSwO%02XI%02X%02X%02X%02XM%02X%02X%02X%02XG%02X%02X%02X%02X\n",
                dhcp, i[0], i[1], i[2], i[3], m[0], m[1], m[2], m[3], g[0], g[1], g[2], g[3]);
  return text;
}

// The 24-byte settings record of an assignment by MAC.
inline std::vector<std::uint8_t> by_mac_payload(std::uint8_t dhcp, std::uint32_t ip,
                                                std::uint32_t mask, std::uint32_t gateway,
                                                const std::array<std::uint8_t, 6>& mac) {
  std::vector<std::uint8_t> p = dev_set_ip_payload(dhcp, ip, mask, gateway);
  p.insert(p.end(), mac.begin(), mac.end());
  p.insert(p.end(), {0, 0});
  return p;
}

// The search replies that come back to a unicast search sent to `address`.
inline std::vector<datagram> search_at(std::uint32_t address, std::uint16_t udp_port) {
  pc_socket pc;
  pc.send(request_frame(DEV_CMD_SEARCH), address, udp_port);
  return pc.collect(120);
}

// Where the unit now is, as seen from outside: it answers a unicast search
// at `address` from `address` reporting it as its current address, accepts
// TCP there, and neither accepts nor answers at `old_address`.
inline void expect_unit_moved(const running_sim& sim, std::uint32_t old_address,
                              std::uint32_t address) {
  const auto replies = search_at(address, sim.port());
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].source, address);
  const auto& b = replies[0].bytes;
  ASSERT_EQ(b.size(), UNIT_INFO_SIZE + DEV_FRAME_OVERHEAD);
  std::uint32_t reported = 0, configured = 0;
  std::memcpy(&reported, b.data() + DEV_FRAME_OFFSET_PAYLOAD + unit_info_offset::cur_ip, 4);
  std::memcpy(&configured, b.data() + DEV_FRAME_OFFSET_PAYLOAD + unit_info_offset::cfg_ip, 4);
  EXPECT_EQ(ipv4_text(reported), ipv4_text(address));
  EXPECT_EQ(ipv4_text(configured), ipv4_text(address));
  EXPECT_TRUE(accepts_tcp(address, COMMAND_PORT));
  EXPECT_FALSE(accepts_tcp(old_address, COMMAND_PORT));
  EXPECT_TRUE(search_at(old_address, sim.port()).empty()) << "the old address still answers";
  EXPECT_TRUE(has_line(sim.log_path(), "move ",
                       {"from=" + ipv4_text(old_address), "to=" + ipv4_text(address)}));
}

}  // namespace volm::sim::test
