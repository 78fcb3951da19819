// volmctl: the operations of VOLM Configuration from a terminal.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/assign_ip_command.h"
#include "cli/ping_command.h"
#include "cli/search_command.h"
#include "comm/com_eth.h"
#include "protocol/dev_frame.h"
#include "support/translate.h"
#include "support/useful.h"

namespace {

constexpr int EXIT_USAGE = 2;

}  // namespace

int main(int argc, char** argv) {
  volm::tr_setup("volmcfg", nullptr);
  CLI::App app{"VOLM Configuration from a terminal: find and configure VOLM units.", "volmctl"};
  app.require_subcommand(1);

  volm::search_command_options search;
  CLI::App* search_cmd = app.add_subcommand("search", "Find every unit on every local network.");
  search_cmd->add_option("--filter", search.filter, "Family text the units' family must begin with")
      ->capture_default_str();
  search_cmd->add_option("--name", search.name,
                         "Name pattern (* and ?) the unit's name must match");
  search_cmd->add_flag("--json", search.json, "Print the units as a JSON array");

  volm::assign_ip_command_options assign;
  CLI::App* assign_cmd = app.add_subcommand(
      "assign-ip",
      "Give the unit the search lists at IP (or the unit with --mac) new IP settings.");
  CLI::Option* unit_opt = assign_cmd->add_option("IP", assign.unit_ip, "The unit's address");
  CLI::Option* mac_opt =
      assign_cmd->add_option("--mac", assign.mac, "Assign by MAC address instead (12 hex digits)");
  unit_opt->excludes(mac_opt);
  CLI::Option* dhcp_opt =
      assign_cmd->add_flag("--dhcp", assign.dhcp, "Obtain an IP address automatically");
  CLI::Option* ip_opt = assign_cmd->add_option("--ip", assign.ip, "The new IP address");
  assign_cmd->add_option("--mask", assign.mask, "The new subnet mask (default: by address class)")
      ->needs(ip_opt);
  assign_cmd->add_option("--gateway", assign.gateway, "The new default gateway (default 0.0.0.0)")
      ->needs(ip_opt);
  dhcp_opt->excludes(ip_opt);
  assign_cmd->add_flag("--yes", assign.yes, "Confirm an address outside this PC's subnets");
  assign_cmd->add_flag("--json", assign.json, "Print the outcome as a JSON object");

  std::string ping_ip;
  CLI::App* ping_cmd = app.add_subcommand("ping", "Check that a unit answers an ICMP echo.");
  ping_cmd->add_option("IP", ping_ip, "The address to ping")->required();

  try {
    app.parse(argc, argv);
    if (*assign_cmd) {
      if (assign.unit_ip.empty() && assign.mac.empty()) {
        throw CLI::RequiredError("IP or --mac");
      }
      if (!assign.dhcp && assign.ip.empty()) throw CLI::RequiredError("--dhcp or --ip");
    }
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return EXIT_USAGE;
  }

  if (!volm::com_eth_startup()) {
    std::fprintf(stderr, "volmctl: the network layer is not available\n");
    return 1;
  }
  volm::clock_init();
  volm::frame_crc_setup();
  int status = 0;
  if (*search_cmd) status = volm::run_search_command(search, volm::search_config{}, stdout, stderr);
  if (*assign_cmd) {
    status = volm::run_assign_ip_command(assign, volm::search_config{}, stdout, stderr, stdin);
  }
  if (*ping_cmd) status = volm::run_ping_command(ping_ip, stdout);
  volm::com_eth_cleanup();
  return status;
}
