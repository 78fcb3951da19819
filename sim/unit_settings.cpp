/*
 * Applies IP settings a unit has accepted to its entry in the context's unit table. It stores them
 * as both configured and current, and under DHCP it takes the lease address or the unit's own
 * address. It then logs the change and restarts the unit at the new current address.
 */
#include "sim/unit_settings.h"

#include "platform/sockets.h"

namespace volm::sim {
namespace {

// The addresses the unit works with now: its current ones, or the configured
// ones when it reports no current address.
sim_ip_settings effective_settings(const sim_unit& unit) {
  sim_ip_settings s = unit.current.ip != 0 ? unit.current : unit.configured;
  if (s.mask == 0) net::parse_ipv4("255.255.255.0", &s.mask);
  return s;
}

}  // namespace

std::string settings_text(const sim_new_settings& s) {
  return std::string("dhcp=") + (s.dhcp ? "1" : "0") + " ip=" + ipv4_text(s.ip.ip) +
         " mask=" + ipv4_text(s.ip.mask) + " gateway=" + ipv4_text(s.ip.gateway);
}

void apply_settings(sim_context& ctx, std::size_t index, const sim_new_settings& settings,
                    const char* via) {
  sim_unit& unit = ctx.units()[index];
  // Read before the unit changes, so under DHCP the mask and gateway in use until now survive; a
  // zero mask reads as 255.255.255.0.
  const sim_ip_settings before = effective_settings(unit);
  unit.dhcp = settings.dhcp;
  unit.configured = settings.ip;
  unit.cur_dhcp = settings.dhcp;
  if (settings.dhcp) {
    // A zero dhcp_address means none is configured, so the unit keeps its table address.
    const std::uint32_t leased = unit.dhcp_address != 0 ? unit.dhcp_address : unit.address;
    unit.current = {leased, before.mask, before.gateway};
  } else {
    unit.current = settings.ip;
  }
  ctx.log().line("settings unit=" + unit.name + " via=" + via + " " + settings_text(settings) +
                 " address=" + ipv4_text(unit.current.ip));
  ctx.restart_unit(index, unit.current.ip);
}

}  // namespace volm::sim
