// volmctl: the operations of VOLM Configuration from a terminal.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/assign_ip_command.h"
#include "cli/info_command.h"
#include "cli/ping_command.h"
#include "cli/search_command.h"
#include "cli/serial_command.h"
#include "comm/com_eth.h"
#include "protocol/dev_frame.h"
#include "support/translate.h"
#include "support/useful.h"

namespace {

constexpr int EXIT_USAGE = 2;

struct serial_commands {
  CLI::App* group = nullptr;
  CLI::App* get = nullptr;
  CLI::App* set = nullptr;
};

// volmctl serial get|set IP ...
serial_commands add_serial_commands(CLI::App& app, volm::serial_command_options& o,
                                    std::string& parity) {
  serial_commands c;
  c.group = app.add_subcommand("serial", "Read or change a unit's serial port settings.");
  c.group->require_subcommand(1);
  c.get = c.group->add_subcommand(
      "get", "Print the rate, data bits, parity and stop bits the unit reports.");
  c.get->add_option("IP", o.unit_ip, "The unit's address")->required();
  c.get->add_flag("--json", o.json, "Print the outcome as a JSON object");
  c.set = c.group->add_subcommand(
      "set", "Change what is given and keep the rest, as the serial dialog would.");
  c.set->add_option("IP", o.unit_ip, "The unit's address")->required();
  c.set->add_option("--baud", o.baud, "Baud rate, one of those the unit's range offers")
      ->check(CLI::PositiveNumber);
  c.set->add_option("--data", o.data_bits, "Data bits")->check(CLI::IsMember({7, 8}));
  c.set->add_option("--parity", parity, "Parity")
      ->check(CLI::IsMember({"none", "even", "odd"}, CLI::ignore_case));
  c.set->add_option("--stop", o.stop_bits, "Stop bits")->check(CLI::IsMember({1, 2}));
  c.set->add_flag("--json", o.json, "Print the outcome as a JSON object");
  return c;
}

struct info_commands {
  CLI::App* group = nullptr;
  CLI::App* get = nullptr;
  CLI::App* set = nullptr;
  CLI::App* vqk6310 = nullptr;
};

// volmctl info get|set|vqk6310 IP ...
info_commands add_info_commands(CLI::App& app, volm::info_command_options& o) {
  info_commands c;
  c.group = app.add_subcommand("info", "Read or rewrite a unit's identity block.");
  c.group->require_subcommand(1);
  c.get = c.group->add_subcommand("get", "Print the identity in the unit's current info block.");
  c.set = c.group->add_subcommand(
      "set", "Edit the identity as the \"Configure dev. info\" dialog does and write it.");
  c.vqk6310 = c.group->add_subcommand(
      "vqk6310", "\"Configure VQK6310\": the VQK6310 identity, then 9600 8N1 on the serial port.");
  for (CLI::App* sub : {c.get, c.set, c.vqk6310}) {
    sub->add_option("IP", o.unit_ip, "The unit's address")->required();
    sub->add_flag("--json", o.json, "Print the outcome as a JSON object");
  }
  c.set->add_option("--device-name", o.device_name, "Device name (at most 16 bytes)");
  c.set->add_option("--model", o.model, "Model (at most 4 bytes)");
  c.set->add_option("--oem-name", o.oem_name, "OEM name (at most 16 bytes)");
  c.set->add_option("--serial-number", o.serial_number, "Serial number (at most 8 bytes)");
  c.set->add_option("--firmware", o.firmware, "Firmware number in hexadecimal (0 to FFFF)");
  c.set->add_option("--date", o.date, "Firmware date as DD.MM.YYYY");
  c.set->add_option("--sdata", o.sdata, "SDATA (at most 12 bytes)");
  for (CLI::App* sub : {c.set, c.vqk6310}) {
    sub->add_flag("--yes", o.yes, "Answer the unit family's question with Yes");
  }
  return c;
}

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

  volm::serial_command_options serial;
  std::string parity;
  const serial_commands serial_cmds = add_serial_commands(app, serial, parity);
  volm::info_command_options info;
  const info_commands info_cmds = add_info_commands(app, info);

  try {
    app.parse(argc, argv);
    if (*serial_cmds.set) {
      serial.set = true;
      if (!parity.empty()) serial.parity = volm::parity_from_name(CLI::detail::to_lower(parity));
      if (!serial.baud && !serial.data_bits && !serial.parity && !serial.stop_bits) {
        throw CLI::RequiredError("--baud, --data, --parity or --stop");
      }
    }
    if (*info_cmds.set) info.operation = volm::info_operation::set;
    if (*info_cmds.vqk6310) info.operation = volm::info_operation::vqk6310;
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
  if (*serial_cmds.group) {
    status = volm::run_serial_command(
        serial, volm::real_serial_command_env(volm::search_config{}, stderr), stdout, stderr);
  }
  if (*info_cmds.group) {
    status = volm::run_info_command(
        info, volm::real_info_command_env(volm::search_config{}, stderr), stdout, stderr, stdin);
  }
  if (*ping_cmd) status = volm::run_ping_command(ping_ip, stdout);
  volm::com_eth_cleanup();
  return status;
}
