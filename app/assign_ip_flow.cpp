/*
 * Carries out a confirmed assignment against one device record. run_assign_ip refuses a unit in
 * use, converts the request to ip_settings, picks a path with choose_assign_ip_path, then
 * send_settings either broadcasts by MAC or talks TCP, first giving an unreachable unit a
 * temporary address. All device access goes through the callbacks in assign_ip_env, and what
 * happened is collected in assign_ip_outcome. The temporary step writes its address into
 * rec.ip_text, which is the host the later TCP call uses.
 */
#include "app/assign_ip_flow.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "app/ip_rules.h"
#include "app/local_subnet.h"
#include "platform/check.h"
#include "platform/result_codes.h"
#include "protocol/ping.h"

namespace volm {
namespace {

constexpr ipv4_octets class_c_mask{255, 255, 255, 0};
constexpr std::uint8_t first_candidate = 254;

// Copies the four field bytes as they lie, with no byte-order conversion; set_field writes them
// back the same way, so the two round-trip exactly.
std::uint32_t field_value(const std::uint8_t field[4]) {
  std::uint32_t value = 0;
  std::memcpy(&value, field, 4);
  return value;
}

void set_field(std::uint8_t field[4], std::uint32_t value) { std::memcpy(field, &value, 4); }

void set_ip_text(device_record& rec, const std::string& text) {
  // The text is cut to leave room for the terminator, and each char is widened on its own, which
  // maps the ASCII digits and dots of a dotted address unchanged.
  std::size_t n = text.size() < IP_TEXT_CHARS - 1 ? text.size() : IP_TEXT_CHARS - 1;
  for (std::size_t i = 0; i < n; ++i) rec.ip_text[i] = static_cast<char16_t>(text[i]);
  rec.ip_text[n] = u'\0';
}

void show(assign_ip_env& env, assign_ip_outcome& out, const shell_message& message) {
  out.messages.push_back(message);
  if (env.notify) env.notify(message);
}

// Walks down from .254 of the network and takes the first address that does
// not answer a ping; when ten in a row answer, .244 is taken untested.
ipv4_octets free_address_below_top(ipv4_octets network, assign_ip_env& env) {
  VOLM_CHECK(env.ping);
  ipv4_octets candidate = network;
  candidate[3] = first_candidate;
  const auto timeout = static_cast<unsigned>(PING_PROBE_TIMEOUT_MS);
  for (int tried = 0; tried < PING_PROBE_CANDIDATES; ++tried) {
    if (env.ping(network_from_octets(candidate), timeout) != 0) return candidate;
    --candidate[3];
  }
  return candidate;
}

// The settings that put an unreachable unit on the network of the local
// interface its search reply came in on. Inside that network the new
// address itself serves; otherwise a free address near its top.
int temporary_settings(const device_record& rec, const ip_settings& final_settings,
                       assign_ip_env& env, ip_settings* temp) {
  ipv4_octets local;
  std::string local_text(rec.local_addr, strnlen(rec.local_addr, LOCAL_ADDR_CHARS));
  if (!parse_dotted(local_text, &local)) return RC_INVALID_PARAMETER;
  std::uint32_t network = network_from_octets({local[0], local[1], local[2], 0});
  std::uint32_t mask = network_from_octets(class_c_mask);
  if (env.local_network_of) env.local_network_of(network_from_octets(local), &network, &mask);

  *temp = final_settings;
  // Starting from the final settings keeps their MAC target, while the temporary step is always
  // static and has no gateway.
  temp->dhcp = 0;
  set_field(temp->gateway, 0);
  if ((field_value(final_settings.ip) & field_value(final_settings.mask)) == network) return 0;
  ipv4_octets address = free_address_below_top(octets_from_network(network), env);
  std::memcpy(temp->ip, address.data(), address.size());
  // Off that network the temporary address takes the local network's mask, not the mask of the
  // final settings.
  set_field(temp->mask, mask);
  return 0;
}

int give_temporary_address(device_record& rec, const ip_settings& final_settings,
                           assign_ip_env& env, assign_ip_outcome& out) {
  ip_settings temp;
  int rc = temporary_settings(rec, final_settings, env, &temp);
  if (rc != 0) return rc;
  VOLM_CHECK(env.assign_by_mac);
  int acknowledgements = 0;
  // The broadcast's return value is not consulted; only the acknowledgement count is recorded in
  // the outcome.
  env.assign_by_mac(&temp, &acknowledgements);
  out.temporary_used = true;
  out.temporary = temp;
  out.temporary_address = dotted_text(octets_from_network(field_value(temp.ip)));
  out.temporary_acknowledgements = acknowledgements;
  // Pointing rec at the temporary address is what lets send_over_tcp reach the unit; the pause
  // that follows gives the unit time to take that address first.
  set_ip_text(rec, out.temporary_address);
  if (env.sleep_ms) env.sleep_ms(TEMPORARY_SETTLE_MS);
  return 0;
}

int send_over_tcp(device_record& rec, const ip_settings& settings, assign_ip_env& env,
                  assign_ip_outcome& out) {
  // Any path other than mota7 and plx4, none included, takes the default branch with ozu.
  switch (out.path) {
    case assign_ip_path::mota7:
      VOLM_CHECK(env.mota7_set_ip);
      return env.mota7_set_ip(rec.ip_text, DEVICE_TCP_PORT, &settings);
    case assign_ip_path::plx4:
      // Old pump firmware may not take the settings; the user is told, and
      // the attempt is made all the same.
      if (!is_plx4_current(unit_ident(&rec.info))) show(env, out, plx4_firmware_warning());
      VOLM_CHECK(env.plx4_set_ip);
      return env.plx4_set_ip(rec.ip_text, DEVICE_TCP_PORT, &settings);
    default:
      VOLM_CHECK(env.ozu_set_ip);
      return env.ozu_set_ip(rec.ip_text, DEVICE_TCP_PORT, &settings);
  }
}

int send_settings(device_record& rec, const ip_settings& settings, assign_ip_env& env,
                  assign_ip_outcome& out) {
  if (out.path == assign_ip_path::mac) {
    VOLM_CHECK(env.assign_by_mac);
    int acknowledgements = 0;
    // The broadcast has no failure of its own: a unit that did not take the
    // settings simply shows up unchanged in the next search.
    env.assign_by_mac(&settings, &acknowledgements);
    out.acknowledgements = acknowledgements;
    return 0;
  }
  // Only an unreachable unit gets the temporary step, and a failure there returns before any TCP
  // call.
  if (rec.status == STATUS_UNREACHABLE) {
    int rc = give_temporary_address(rec, settings, env, out);
    if (rc != 0) return rc;
  }
  return send_over_tcp(rec, settings, env, out);
}

}  // namespace

const char* assign_ip_path_name(assign_ip_path path) {
  switch (path) {
    case assign_ip_path::mota7:
      return "mota7";
    case assign_ip_path::plx4:
      return "plx4";
    case assign_ip_path::ozu:
      return "ozu";
    case assign_ip_path::mac:
      return "mac";
    case assign_ip_path::none:
      break;
  }
  return "none";
}

assign_ip_path choose_assign_ip_path(const device_record& rec, bool by_mac) {
  // The family tests run in this order, so a unit that matches several takes the first match.
  if (by_mac) return assign_ip_path::mac;
  const dev_info* ident = unit_ident(&rec.info);
  if (is_mota7(ident)) return assign_ip_path::mota7;
  if (is_plx4_ip(ident)) return assign_ip_path::plx4;
  if (is_oem_ozu(ident)) return assign_ip_path::ozu;
  return assign_ip_path::mac;
}

// Only the interface lookup and the sleep get defaults; every device callback stays empty, and
// VOLM_CHECK requires each one on the path that uses it.
assign_ip_env::assign_ip_env()
    : local_network_of([](std::uint32_t addr, std::uint32_t* network, std::uint32_t* mask) {
        return volm::local_network_of(addr, network, mask);
      }),
      sleep_ms([](unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {}

int run_assign_ip(device_record& rec, const assign_ip_request& req, assign_ip_env& env,
                  assign_ip_outcome* out_ptr) {
  assign_ip_outcome own;
  assign_ip_outcome& out = out_ptr ? *out_ptr : own;
  // The outcome is reset even when the caller passes one already used, so nothing carries over
  // between runs.
  out = assign_ip_outcome{};
  // A unit in use is refused before the busy note opens and before any conversion, so
  // search_needed stays false.
  if (rec.status == STATUS_IN_USE) {
    out.refused_in_use = true;
    out.result = RC_BUSY;
    show(env, out, device_in_use_message());
    return out.result;
  }
  // Set before anything is sent, so even a failed attempt asks for a new search.
  out.search_needed = true;
  if (env.busy_open) env.busy_open(assign_ip_busy_text(), busy_note_caption());
  ip_settings settings;
  int rc = ip_settings_from_request(req, &settings);
  // The path is recorded even when conversion failed; send_settings then never runs and the
  // failure box follows.
  out.path = choose_assign_ip_path(rec, req.by_mac);
  if (rc == 0) rc = send_settings(rec, settings, env, out);
  if (rc != 0) {
    // The busy note closes before the failure box is shown; on success it stays open through the
    // restart wait.
    if (env.busy_close) env.busy_close();
    show(env, out, assign_ip_failed_message());
  } else {
    // The unit restarts with its new settings before the next search.
    if (env.sleep_ms) env.sleep_ms(AFTER_SUCCESS_WAIT_MS);
    if (env.busy_close) env.busy_close();
  }
  out.result = rc;
  return rc;
}

}  // namespace volm
