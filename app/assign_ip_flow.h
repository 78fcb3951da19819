// The Assign IP procedure after the dialog was confirmed: pick the unit's
// configuration path by family, bring an unreachable unit into reach with a
// temporary address, send the settings, wait for the unit to restart.
// Every device operation, the ping, the interface lookup, the waits and the
// message boxes come through assign_ip_env, so the procedure runs the same
// in the desktop program, on the command line and against fakes in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/assign_ip_messages.h"
#include "app/assign_ip_request.h"
#include "protocol/device_record.h"

namespace volm {

inline constexpr std::uint16_t DEVICE_TCP_PORT = 10001;
inline constexpr int PING_PROBE_CANDIDATES = 10;  // last numbers 254 down to 245
inline constexpr unsigned TEMPORARY_SETTLE_MS = 1500;
inline constexpr unsigned AFTER_SUCCESS_WAIT_MS = 4000;

enum class assign_ip_path { none, mota7, plx4, ozu, mac };
// "none", "mota7", "plx4", "ozu", "mac".
const char* assign_ip_path_name(assign_ip_path path);

// By family: MOTA7 units, then PLX4 pumps with IP support, then OEM OZU
// units get their own TCP path; everything else, and every assignment by
// MAC, goes by MAC.
assign_ip_path choose_assign_ip_path(const device_record& rec, bool by_mac);

// A TCP set-IP operation: the unit's address text, its port, the settings.
using set_ip_operation =
    std::function<int(const char16_t* host, std::uint16_t port, const ip_settings* s)>;

struct assign_ip_env {
  set_ip_operation mota7_set_ip;
  set_ip_operation plx4_set_ip;
  set_ip_operation ozu_set_ip;
  // The broadcast by MAC; stores how many acknowledgements came back.
  std::function<int(const ip_settings* s, int* acknowledgements)> assign_by_mac;
  // 0 when the address (network order) answered within the time-out.
  std::function<int(std::uint32_t addr, unsigned timeout_ms)> ping;
  // As volm::local_network_of; defaults to the system's interfaces.
  std::function<int(std::uint32_t addr, std::uint32_t* network, std::uint32_t* mask)>
      local_network_of;
  std::function<void(unsigned ms)> sleep_ms;  // defaults to really sleeping
  // Shows a message box; the procedure never needs an answer.
  std::function<void(const shell_message& message)> notify;
  // Optional busy note around the device operations.
  std::function<void(const std::u16string& text, const std::u16string& caption)> busy_open;
  std::function<void()> busy_close;

  assign_ip_env();
};

// The environment of the real program: the device operations of the
// protocol and device configuration layers, the real ping, lookup and
// sleep. notify and the busy note stay empty for the caller to set.
assign_ip_env real_assign_ip_env();

struct assign_ip_outcome {
  int result = 0;  // 0 success; RC_BUSY for a unit in use
  assign_ip_path path = assign_ip_path::none;
  bool refused_in_use = false;
  bool temporary_used = false;
  ip_settings temporary{};        // the settings of the temporary step
  std::string temporary_address;  // its address as dotted text
  int temporary_acknowledgements = 0;
  int acknowledgements = 0;             // of the final step when it went by MAC
  std::vector<shell_message> messages;  // every box shown, in order
  bool search_needed = false;           // the list must be searched again afterwards
};

// Runs the assignment of a confirmed request to the unit of `rec`. A unit in
// use is refused with a message and nothing is sent. After a temporary step
// rec.ip_text holds the temporary address. On failure the failure message is
// shown; on success the procedure waits for the unit to restart. `out` may
// be null. Returns the outcome's result.
int run_assign_ip(device_record& rec, const assign_ip_request& req, assign_ip_env& env,
                  assign_ip_outcome* out);

}  // namespace volm
