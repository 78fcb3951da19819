/*
 * Restarts one unit and waits for it to come back. The unit is found at the given address, the
 * user confirms, and the login and restart command are posted to it. Directed searches to its old
 * address then repeat until a unit with the same MAC answers or RESTART_ANSWER_WINDOW_MS has
 * passed. A progress line covers the send and then the wait, with a percentage against the window.
 * The exit code is 0 when it answers again, 1 for not found, refused or silent, and 3 when not
 * confirmed.
 */
#include "cli/restart_command.h"

#include <chrono>
#include <thread>

#include "app/device_rows.h"
#include "app/error_text.h"
#include "app/ip_rules.h"
#include "app/wide_format.h"
#include "cli/device_list.h"
#include "cli/progress_line.h"
#include "cli/unit_command_support.h"
#include "devconfig/dev_info_write.h"
#include "devconfig/http_blocks.h"
#include "platform/result_codes.h"
#include "platform/sockets.h"
#include "protocol/directed_search.h"
#include "support/useful.h"

namespace volm {
namespace {

constexpr unsigned ANSWER_TRY_MS = 300;
constexpr unsigned RESTART_RETRY_PAUSE_MS = 200;

// The restart is posted only after a successful login; a failed login's result code is returned
// unchanged.
int send_restart(const device_record& rec) {
  int result = block_login(rec.ip_text, BLOCK_USER, BLOCK_PASSWORD);
  if (result != RC_SUCCESS) return result;
  std::uint8_t command[RESTART_COMMAND_SIZE];
  restart_command_value(command);
  return block_post(rec.ip_text, BLOCK_RESTART, command, sizeof command);
}

// Asks the unit's address again and again until the unit with the MAC
// answers or the window has passed.
std::optional<device_record> wait_for_answer(const device_record& rec, const search_config& config,
                                             double* seconds) {
  const auto mac = unit_mac(rec);
  std::uint32_t addr = 0;
  net::parse_ipv4(to_utf8(rec.ip_text).c_str(), &addr);
  search_config ask = config;
  // Each try listens for ANSWER_TRY_MS, and stop_when ends a try as soon as the MAC answers.
  ask.window_ms = ANSWER_TRY_MS;
  ask.stop_when = [&mac](const device_record& r) { return unit_mac(r) == mac; };
  const long double start = clock_ms();
  // The first pause counts against the window: of 30000 ms, 1500 go to the pause, leaving about
  // 28.5 s of tries at roughly 500 ms each.
  std::this_thread::sleep_for(std::chrono::milliseconds(RESTART_FIRST_PAUSE_MS));
  while (clock_ms() - start < RESTART_ANSWER_WINDOW_MS) {
    device_list units = make_device_list();
    if (units) directed_search(units.get(), {addr}, nullptr, SHELL_FAMILY_FILTER, ask);
    if (const device_record* found = units ? find_unit_by_mac(units.get(), mac.data()) : nullptr) {
      *seconds = static_cast<double>((clock_ms() - start) / 1000.0L);
      return *found;
    }
    // Also when the socket could not be opened: no busy loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(RESTART_RETRY_PAUSE_MS));
  }
  return std::nullopt;
}

}  // namespace

int run_restart_command(const restart_command_options& o, const search_config& config,
                        std::FILE* out, std::FILE* err, std::FILE* in) {
  const device_list units = find_unit_fast(config, err, o.unit_ip);
  const std::optional<device_record> listed = listed_unit(units.get(), o.unit_ip, err);
  // A unit not in the search result ends the command before anything is asked or sent.
  if (!listed) return 1;
  const auto mac = unit_mac(*listed);
  const std::string mac_hex = mac_text(mac.data());
  if (!confirm_on_terminal("Restart unit " + mac_hex + " at " + o.unit_ip +
                               "? Its connections end while it starts again.",
                           o.yes, err, in)) {
    // A refusal returns 3 before anything is sent to the unit.
    return 3;
  }
  int result = 0;
  {
    // The scope ends the progress line, wiping it before any error text is printed.
    progress_line busy(err, "Restarting the unit...", 0);
    result = send_restart(*listed);
  }
  if (result != RC_SUCCESS) {
    std::fprintf(err, "volmctl: the unit did not take the restart command (%s)\n",
                 to_utf8(error_text(result)).c_str());
    return 1;
  }
  double seconds = 0;
  std::optional<device_record> back;
  {
    progress_line busy(err, "Waiting for the unit to answer again...", RESTART_ANSWER_WINDOW_MS);
    back = wait_for_answer(*listed, config, &seconds);
  }
  if (!back) {
    std::fprintf(err, "volmctl: unit %s did not answer within %u s after the restart\n",
                 mac_hex.c_str(), RESTART_ANSWER_WINDOW_MS / 1000);
    return 1;
  }
  std::fprintf(out, "Unit %s restarted; it answers again at %s (%s) after %.1f s.\n",
               mac_hex.c_str(), to_utf8(back->ip_text).c_str(),
               to_utf8(row_note_text(*back)).c_str(), seconds);
  return 0;
}

}  // namespace volm
