/*
 * Builds the CLI11 command tree for volmctl and first checks the command words for typos. It then
 * parses the arguments and applies the cross-option rules the parser cannot express. Only after
 * that does it start the network layer and run the single chosen command. The option structs are
 * locals of run_volmctl bound to the parser by reference, so parse fills them and the dispatch
 * reads them. A usage error exits with 2 and a network start failure with 1; otherwise the exit
 * status is the command's own.
 */
#include "cli/volmctl_app.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/argument_checks.h"
#include "cli/assign_ip_command.h"
#include "cli/backup_command.h"
#include "cli/did_you_mean.h"
#include "cli/help_texts.h"
#include "cli/info_command.h"
#include "cli/ping_command.h"
#include "cli/plan_command.h"
#include "cli/restart_command.h"
#include "cli/search_command.h"
#include "cli/search_targets.h"
#include "cli/serial_command.h"
#include "comm/com_eth.h"
#include "protocol/dev_frame.h"
#include "support/translate.h"
#include "support/useful.h"

#ifndef VOLM_VERSION
// This is the fallback when the build gives no version, so --version then prints "volmctl 0".
#define VOLM_VERSION "0"
#endif

namespace volm {
namespace {

constexpr int EXIT_USAGE = VOLMCTL_EXIT_USAGE;

// The examples and exit statuses below each command's options.
void add_help_footer(CLI::App* command, const std::string& full_name) {
  const std::string footer = command_help_footer(full_name);
  // When the footer text is empty, the command is left without a footer.
  if (!footer.empty()) command->footer(footer);
}

// A command word that names no command of its level: "did you mean ...?"
// instead of the parser's generic complaint. False when the words are fine
// as far as command names go.
bool unknown_command(const CLI::App& app, int argc, char** argv, std::FILE* err) {
  // Follows argv down the command tree, one level per word that names a command.
  const CLI::App* level = &app;
  std::string path = "volmctl";
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // Options before the first command word (such as --version) are skipped. Once inside a
    // command, the first option ends the check, because the words after it may be option values
    // rather than command names.
    if (!word.empty() && word[0] == '-') {
      if (level == &app) continue;
      return false;
    }
    const std::vector<const CLI::App*> subs = level->get_subcommands({});
    // A command with no subcommands has been reached, so the remaining words are its positional
    // arguments (such as IP) and are not checked here.
    if (subs.empty()) return false;
    std::vector<std::string> names;
    const CLI::App* next = nullptr;
    for (const CLI::App* sub : subs) {
      names.push_back(sub->get_name());
      if (sub->get_name() == word) next = sub;
    }
    // The word names none of this level's commands. For "volmctl serial gett", the path is
    // "volmctl serial" and the names offered are get and set.
    if (!next) {
      std::fprintf(err, "%s\n", unknown_command_line(path, word, names).c_str());
      return true;
    }
    level = next;
    path += " " + word;
  }
  // Every word was a known command name or was left to the parser.
  return false;
}

// The handles are kept so that, after parsing, run_volmctl can ask which command was used.
struct serial_commands {
  CLI::App* group = nullptr;
  CLI::App* get = nullptr;
  CLI::App* set = nullptr;
};

// volmctl serial get|set IP ...
serial_commands add_serial_commands(CLI::App& app, serial_command_options& o, std::string& parity) {
  serial_commands c;
  c.group = app.add_subcommand("serial", "Read or change a unit's serial port settings.");
  // "serial" alone is a usage error; exactly one of get and set must follow.
  c.group->require_subcommand(1);
  c.get = c.group->add_subcommand(
      "get", "Print the rate, data bits, parity and stop bits the unit reports.");
  // get and set bind IP to the same field, so whichever of the two is parsed fills it.
  c.get->add_option("IP", o.unit_ip, "The unit's address")->required()->check(ipv4_argument());
  c.get->add_flag("--json", o.json, "Print the outcome as a JSON object");
  c.set = c.group->add_subcommand(
      "set", "Change what is given and keep the rest, as the serial dialog would.");
  c.set->add_option("IP", o.unit_ip, "The unit's address")->required()->check(ipv4_argument());
  // Only positivity is checked here. Whether the rate is in the unit's range is found out later,
  // against the unit's own form.
  c.set->add_option("--baud", o.baud, "Baud rate, one of those the unit's range offers")
      ->check(CLI::PositiveNumber);
  c.set->add_option("--data", o.data_bits, "Data bits")->check(CLI::IsMember({7, 8}));
  // Parity is taken as text into a separate string and turned into a position after parsing. The
  // check accepts any letter case.
  c.set->add_option("--parity", parity, "Parity")
      ->check(CLI::IsMember({"none", "even", "odd"}, CLI::ignore_case));
  c.set->add_option("--stop", o.stop_bits, "Stop bits")->check(CLI::IsMember({1, 2}));
  c.set->add_flag("--json", o.json, "Print the outcome as a JSON object");
  add_help_footer(c.get, "serial get");
  add_help_footer(c.set, "serial set");
  return c;
}

// The info handles play the same role as the serial ones.
struct info_commands {
  CLI::App* group = nullptr;
  CLI::App* get = nullptr;
  CLI::App* set = nullptr;
  CLI::App* vqk6310 = nullptr;
};

// volmctl info get|set|vqk6310 IP ...
info_commands add_info_commands(CLI::App& app, info_command_options& o) {
  info_commands c;
  c.group = app.add_subcommand("info", "Read or rewrite a unit's identity block.");
  c.group->require_subcommand(1);
  c.get = c.group->add_subcommand("get", "Print the identity in the unit's current info block.");
  c.set = c.group->add_subcommand(
      "set", "Edit the identity as the \"Configure dev. info\" dialog does and write it.");
  c.vqk6310 = c.group->add_subcommand(
      "vqk6310", "\"Configure VQK6310\": the VQK6310 identity, then 9600 8N1 on the serial port.");
  // The three info commands share the IP argument and the --json flag, bound to the same fields.
  for (CLI::App* sub : {c.get, c.set, c.vqk6310}) {
    sub->add_option("IP", o.unit_ip, "The unit's address")->required()->check(ipv4_argument());
    sub->add_flag("--json", o.json, "Print the outcome as a JSON object");
  }
  // The identity fields are options only of set. The byte limits in the help texts are not checked
  // by the parser.
  c.set->add_option("--device-name", o.device_name, "Device name (at most 16 bytes)");
  c.set->add_option("--model", o.model, "Model (at most 4 bytes)");
  c.set->add_option("--oem-name", o.oem_name, "OEM name (at most 16 bytes)");
  c.set->add_option("--serial-number", o.serial_number, "Serial number (at most 8 bytes)");
  c.set->add_option("--firmware", o.firmware, "Firmware number in hexadecimal (0 to FFFF)");
  c.set->add_option("--date", o.date, "Firmware date as DD.MM.YYYY");
  c.set->add_option("--sdata", o.sdata, "SDATA (at most 12 bytes)");
  // get asks nothing, so only set and vqk6310 take --yes.
  for (CLI::App* sub : {c.set, c.vqk6310}) {
    sub->add_flag("--yes", o.yes, "Answer the unit family's question with Yes");
  }
  add_help_footer(c.get, "info get");
  add_help_footer(c.set, "info set");
  add_help_footer(c.vqk6310, "info vqk6310");
  return c;
}

}  // namespace

int run_volmctl(int argc, char** argv) {
  tr_setup("volmcfg", nullptr);
  CLI::App app{"VOLM Configuration from a terminal: find and configure VOLM units.", "volmctl"};
  // Running volmctl without a command is a usage error.
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("volmctl ") + VOLM_VERSION,
                       "Print the program's version and exit");
  app.footer(program_help_footer());

  search_command_options search;
  CLI::App* search_cmd = app.add_subcommand("search", "Find every unit on every local network.");
  // capture_default_str shows the field's initial value in the help.
  search_cmd->add_option("--filter", search.filter, "Family text the units' family must begin with")
      ->capture_default_str();
  search_cmd->add_option("--name", search.name,
                         "Name pattern (* and ?) the unit's name must match");
  CLI::Option* search_json =
      search_cmd->add_flag("--json", search.json, "Print the units as a JSON array");
  // Giving both --csv and --json is a usage error.
  search_cmd->add_flag("--csv", search.csv, "Print the units as CSV (RFC 4180) with a header line")
      ->excludes(search_json);
  search_cmd
      ->add_option("--window", search.window_ms, "How long replies are awaited, in milliseconds")
      ->check(CLI::Range(SEARCH_WINDOW_MIN_MS, SEARCH_WINDOW_MAX_MS))
      ->capture_default_str();
  // Targets are collected as text and expanded only after parsing, where the limit on addresses is
  // applied.
  std::vector<std::string> search_targets;
  search_cmd
      ->add_option("--target", search_targets,
                   "Send the search request to this address or network instead of broadcasting "
                   "(repeatable; at most 1024 addresses in all)")
      ->check(ipv4_prefix_argument())
      ->allow_extra_args(false);
  add_help_footer(search_cmd, "search");

  assign_ip_command_options assign;
  CLI::App* assign_cmd = app.add_subcommand(
      "assign-ip",
      "Give the unit the search lists at IP (or the unit with --mac) new IP settings.");
  // IP is not required here because --mac or --plan can name the unit instead; the presence check
  // is made after parsing.
  CLI::Option* unit_opt =
      assign_cmd->add_option("IP", assign.unit_ip, "The unit's address")->check(ipv4_argument());
  CLI::Option* mac_opt =
      assign_cmd->add_option("--mac", assign.mac, "Assign by MAC address instead (12 hex digits)");
  unit_opt->excludes(mac_opt);
  CLI::Option* dhcp_opt =
      assign_cmd->add_flag("--dhcp", assign.dhcp, "Obtain an IP address automatically");
  CLI::Option* ip_opt = assign_cmd->add_option("--ip", assign.ip, "The new IP address");
  // --mask and --gateway need --ip. Because --dhcp excludes --ip, they cannot be combined with
  // --dhcp either.
  assign_cmd
      ->add_option("--mask", assign.mask,
                   "The new subnet mask (default: this PC's subnet holding the address, else by "
                   "address class)")
      ->needs(ip_opt);
  assign_cmd->add_option("--gateway", assign.gateway, "The new default gateway (default 0.0.0.0)")
      ->needs(ip_opt);
  dhcp_opt->excludes(ip_opt);
  assign_cmd->add_flag("--yes", assign.yes, "Confirm an address outside this PC's subnets");
  assign_cmd->add_flag("--json", assign.json, "Print the outcome as a JSON object");
  std::string plan_file;
  CLI::Option* plan_opt = assign_cmd->add_option(
      "--plan", plan_file,
      "Commission the units a CSV file lists (header mac,ip,mask,gateway; ip may be dhcp)");
  // A plan excludes every per-unit choice; --yes and --json still apply and are handed to the plan
  // command.
  plan_opt->excludes(unit_opt)->excludes(mac_opt)->excludes(dhcp_opt)->excludes(ip_opt);
  add_help_footer(assign_cmd, "assign-ip");

  std::string ping_ip;
  CLI::App* ping_cmd = app.add_subcommand("ping", "Check that a unit answers an ICMP echo.");
  ping_cmd->add_option("IP", ping_ip, "The address to ping")->required()->check(ipv4_argument());
  add_help_footer(ping_cmd, "ping");

  backup_command_options backup;
  CLI::App* backup_cmd =
      app.add_subcommand("backup", "Keep a unit's settings in a JSON file to restore later.");
  backup_cmd->add_option("IP", backup.unit_ip, "The unit's address")
      ->required()
      ->check(ipv4_argument());
  backup_cmd->add_option("-o,--output", backup.output, "The file (default: standard output)");
  add_help_footer(backup_cmd, "backup");

  restore_command_options restore;
  CLI::App* restore_cmd = app.add_subcommand(
      "restore", "Write a backup's serial settings and identity (and network settings) back.");
  restore_cmd->add_option("FILE", restore.file, "The backup")->required();
  restore_cmd->add_option("--to", restore.to, "The unit's address, when another unit is meant")
      ->check(ipv4_argument());
  restore_cmd->add_flag("--network", restore.network, "Also restore the network settings");
  restore_cmd->add_flag("--yes", restore.yes, "Answer the questions with Yes");
  restore_cmd->add_flag("--json", restore.json, "Print the outcome as a JSON object");
  add_help_footer(restore_cmd, "restore");

  restart_command_options restart;
  CLI::App* restart_cmd =
      app.add_subcommand("restart", "Restart a unit and wait until it answers again.");
  restart_cmd->add_option("IP", restart.unit_ip, "The unit's address")
      ->required()
      ->check(ipv4_argument());
  restart_cmd->add_flag("--yes", restart.yes, "Restart without asking");
  add_help_footer(restart_cmd, "restart");

  serial_command_options serial;
  std::string parity;
  const serial_commands serial_cmds = add_serial_commands(app, serial, parity);
  info_command_options info;
  const info_commands info_cmds = add_info_commands(app, info);

  // This runs before parse, so a misspelled command gets a suggestion and exit status 2 instead of
  // CLI11's message.
  if (unknown_command(app, argc, argv, stderr)) return EXIT_USAGE;
  try {
    app.parse(argc, argv);
    if (*serial_cmds.set) {
      serial.set = true;
      // The check has already limited the text to none, even and odd. It is lower-cased before the
      // lookup, so "EVEN" maps to 1.
      if (!parity.empty()) serial.parity = parity_from_name(CLI::detail::to_lower(parity));
      if (!serial.baud && !serial.data_bits && !serial.parity && !serial.stop_bits) {
        throw CLI::RequiredError("--baud, --data, --parity or --stop");
      }
    }
    if (*search_cmd && !search_targets.empty()) {
      std::string why;
      const auto targets = expand_targets(search_targets, &why);
      // A rejected target list, for example more than 1024 addresses in all, becomes a usage error
      // with expand_targets' reason.
      if (!targets) throw CLI::ValidationError(why);
      search.targets = *targets;
    }
    // get leaves info.operation at the value it was initialized with.
    if (*info_cmds.set) info.operation = info_operation::set;
    if (*info_cmds.vqk6310) info.operation = info_operation::vqk6310;
    // Without a plan, assign-ip needs both a unit (IP or --mac) and a setting (--dhcp or --ip).
    if (*assign_cmd && plan_file.empty()) {
      if (assign.unit_ip.empty() && assign.mac.empty()) {
        throw CLI::RequiredError("IP or --mac");
      }
      if (!assign.dhcp && assign.ip.empty()) throw CLI::RequiredError("--dhcp or --ip");
    }
  } catch (const CLI::CallForHelp& e) {
    // Help and version requests print their text and return the status app.exit gives for them.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the parser's message, but the status is forced to EXIT_USAGE whatever code
    // CLI11 would use.
    app.exit(e);
    return EXIT_USAGE;
  }

  // The network starts only after parsing succeeds. If it fails, the function returns 1 at once
  // without calling com_eth_cleanup.
  if (!com_eth_startup()) {
    std::fprintf(stderr, "volmctl: the network layer is not available\n");
    return 1;
  }
  // The clock and the frame CRC are set up before any command sends anything.
  clock_init();
  frame_crc_setup();
  // Exactly one top-level command is required, so only one of the branches below runs and its
  // status is returned.
  int status = 0;
  if (*search_cmd) status = run_search_command(search, search_config{}, stdout, stderr);
  // The plan is checked first because the plan and the single assignment share assign_cmd.
  if (*assign_cmd && !plan_file.empty()) {
    const plan_command_options plan{plan_file, assign.yes, assign.json};
    status = run_plan_command(plan, real_plan_command_env(search_config{}, stderr), stdout, stderr);
  } else if (*assign_cmd) {
    status = run_assign_ip_command(assign, search_config{}, stdout, stderr, stdin);
  }
  if (*serial_cmds.group) {
    // The unit's address goes into the environment so its search can find that unit quickly.
    status = run_serial_command(
        serial, real_serial_command_env(search_config{}, stderr, serial.unit_ip), stdout, stderr);
  }
  if (*info_cmds.group) {
    status = run_info_command(info, real_info_command_env(search_config{}, stderr, info.unit_ip),
                              stdout, stderr, stdin);
  }
  if (*ping_cmd) status = run_ping_command(ping_ip, stdout);
  if (*backup_cmd) status = run_backup_command(backup, search_config{}, stdout, stderr);
  if (*restore_cmd) status = run_restore_command(restore, search_config{}, stdout, stderr, stdin);
  if (*restart_cmd) status = run_restart_command(restart, search_config{}, stdout, stderr, stdin);
  // Cleanup runs after every command that was dispatched, before its status is returned.
  com_eth_cleanup();
  return status;
}

}  // namespace volm
