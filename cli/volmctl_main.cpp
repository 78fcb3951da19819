// volmctl: the operations of VOLM Configuration from a terminal.
#include <CLI/CLI.hpp>
#include <cstdio>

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

  try {
    app.parse(argc, argv);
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
  volm::com_eth_cleanup();
  return status;
}
