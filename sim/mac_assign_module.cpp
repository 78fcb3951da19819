/*
 * Handles set-IP-by-MAC requests. on_request checks the payload size, decodes the IP settings and
 * picks the units whose MAC equals the payload's. serve_unit answers each one with an
 * acknowledgement unless a fault suppresses it, then applies the settings unless the unit ignores
 * them. build_mac_ack makes a reply frame that is only the frame overhead.
 */
#include "sim/mac_assign_module.h"

#include <algorithm>
#include <cstring>

#include "protocol/byte_order.h"
#include "protocol/dev_frame.h"
#include "protocol/device_record.h"
#include "sim/log_text.h"
#include "sim/sim_net.h"
#include "sim/unit_settings.h"

namespace volm::sim {
namespace {

sim_new_settings settings_of(const ip_settings& s) {
  sim_new_settings out;
  out.dhcp = s.dhcp != 0;
  // The four address bytes are copied in wire order into each field.
  std::memcpy(&out.ip.ip, s.ip, 4);
  std::memcpy(&out.ip.mask, s.mask, 4);
  std::memcpy(&out.ip.gateway, s.gateway, 4);
  return out;
}

void serve_unit(sim_context& ctx, std::size_t index, const sim_request& request,
                const sim_new_settings& settings) {
  const sim_unit& unit = ctx.units()[index];
  // The acknowledgement leaves before the unit restarts, so from its old
  // address: that is where the requester last knew it.
  if (unit.faults & FAULT_MAC_NO_ACK) {
    ctx.log().line("noreply unit=" + ipv4_text(unit.address) + " name=" + unit.name +
                   " cmd=0x0901 fault=mac_no_ack");
  } else {
    const std::vector<std::uint8_t> ack = build_mac_ack();
    ctx.answer_from_unit(index, {request.source, request.interface_index}, ack.data(), ack.size(),
                         "fault=none");
  }
  // The acknowledgement has already gone by now, so a unit that ignores the settings still
  // confirms them.
  if (unit.ignore_mac_settings) {
    ctx.log().line("ignored unit=" + ipv4_text(unit.address) + " name=" + unit.name +
                   " cmd=0x0901 reason=ignore_mac_settings");
    return;
  }
  apply_settings(ctx, index, settings, "mac");
}

}  // namespace

std::vector<std::uint8_t> build_mac_ack() {
  // The frame is zero-filled overhead with no payload; frame_seal runs after magic and command are
  // written.
  std::vector<std::uint8_t> frame(DEV_FRAME_OVERHEAD, 0);
  detail::put_le16(frame.data() + DEV_FRAME_OFFSET_MAGIC, DEV_FRAME_MAGIC_REPLY);
  detail::put_le16(frame.data() + DEV_FRAME_OFFSET_COMMAND, DEV_CMD_SET_IP_BY_MAC);
  frame_seal(frame.data());
  return frame;
}

bool mac_assign_module::handles_command(std::uint16_t command) const {
  return command == DEV_CMD_SET_IP_BY_MAC;
}

void mac_assign_module::on_request(sim_context& ctx, const std::vector<std::size_t>& units,
                                   const sim_request& request) {
  const std::string head = "mac-assign from=" + endpoint_text(request.source);
  // A payload of the wrong size is logged with matched=0 and no unit answers.
  if (request.payload_size != IP_SETTINGS_SIZE) {
    ctx.log().line(head + " mac=- payload=" + std::to_string(request.payload_size) +
                   " units=" + std::to_string(units.size()) + " matched=0");
    return;
  }
  ip_settings wire{};
  ip_settings_from_bytes(request.payload, &wire);
  const sim_new_settings settings = settings_of(wire);
  std::vector<std::size_t> matched;
  // Several units can share a MAC, and each of them is answered and reconfigured.
  for (std::size_t index : units)
    if (std::equal(wire.mac, wire.mac + 6, ctx.units()[index].mac.begin()))
      matched.push_back(index);
  ctx.log().line(head + " mac=" + mac_text(wire.mac) + " " + settings_text(settings) + " units=" +
                 std::to_string(units.size()) + " matched=" + std::to_string(matched.size()));
  for (std::size_t index : matched) serve_unit(ctx, index, request, settings);
}

}  // namespace volm::sim
