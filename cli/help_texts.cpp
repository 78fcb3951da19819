/*
 * Supplies the text printed below the options in help output. command_help_footer looks a full
 * command name up in a fixed table of exit-status lines and two examples, and program_help_footer
 * gives the program-wide list of exit statuses. The table is built once, on the first lookup, and
 * lives to the end of the program. Names are matched exactly, so a group word such as "serial" on
 * its own has no entry.
 */
#include "cli/help_texts.h"

#include <map>

namespace volm {
namespace {

// The three fields point to string literals in the table below, so they stay valid for the whole
// run.
struct command_help {
  const char* exits;
  const char* example1;
  const char* example2;
};

const std::map<std::string, command_help>& helps() {
  // A function-local static is initialised once, on first call, and C++ makes that initialisation
  // thread-safe. Keys are the full command names as the help is asked for; each entry lists only
  // the exit statuses that command can return.
  static const std::map<std::string, command_help> table = {
      {"search",
       {"0 the search ran (also when it found nothing), 2 usage error",
        "volmctl search --name 'Hall*' --json",
        "volmctl search --csv --target 10.30.0.0/24 > units.csv"}},
      {"assign-ip",
       {"0 done, 1 failed, 2 invalid input or usage, 3 not confirmed",
        "volmctl assign-ip 192.168.1.50 --ip 192.168.1.60 --mask 255.255.255.0",
        "volmctl assign-ip --plan hall3.csv --yes"}},
      {"ping",
       {"0 the unit answered, 1 it did not, 2 usage error", "volmctl ping 192.168.1.50",
        "volmctl ping 10.0.0.7 && echo reachable"}},
      {"serial get",
       {"0 done, 1 failed, 2 usage error", "volmctl serial get 192.168.1.50",
        "volmctl serial get 192.168.1.50 --json"}},
      {"serial set",
       {"0 done, 1 failed, 2 invalid input or usage",
        "volmctl serial set 192.168.1.50 --baud 19200",
        "volmctl serial set 192.168.1.50 --baud 9600 --data 7 --parity even --stop 1"}},
      {"info get",
       {"0 done, 1 failed, 2 usage error", "volmctl info get 192.168.1.50",
        "volmctl info get 192.168.1.50 --json"}},
      {"info set",
       {"0 done, 1 failed, 2 invalid input or usage, 3 not confirmed",
        "volmctl info set 192.168.1.50 --device-name Hall-3",
        "volmctl info set 192.168.1.50 --firmware 1A2 --date 05.03.2019 --yes"}},
      {"info vqk6310",
       {"0 done, 1 failed, 2 usage error, 3 not confirmed", "volmctl info vqk6310 192.168.1.50",
        "volmctl info vqk6310 192.168.1.50 --yes --json"}},
      {"backup",
       {"0 kept, 1 the unit was not found or could not be read, 2 the file cannot be written",
        "volmctl backup 192.168.1.50 -o hall3-pump.json",
        "volmctl backup 192.168.1.50 > hall3-pump.json"}},
      {"restore",
       {"0 as in the backup, 1 a part failed, 2 not a backup of this unit or family, "
        "3 not confirmed",
        "volmctl restore hall3-pump.json --yes",
        "volmctl restore hall3-pump.json --to 192.168.1.77 --network --yes --json"}},
      {"restart",
       {"0 the unit answers again, 1 not found, refused or silent afterwards, 3 not confirmed",
        "volmctl restart 192.168.1.50 --yes", "volmctl restart 10.0.0.7"}},
  };
  return table;
}

}  // namespace

// The four statuses match the INFO_EXIT_* values of the info command: 0 done, 1 failed, 2 invalid,
// 3 declined.
std::string program_help_footer() {
  return "Exit status:\n"
         "  0  done\n"
         "  1  failed (the unit was not found, did not answer or refused)\n"
         "  2  invalid input or usage (nothing was sent)\n"
         "  3  a question was not confirmed (answer it at the terminal or give --yes)\n"
         "\"volmctl COMMAND --help\" shows a command's options and examples.\n";
}

std::string command_help_footer(const std::string& command) {
  const auto it = helps().find(command);
  // An unknown name gives an empty string rather than a partial footer.
  if (it == helps().end()) return {};
  const command_help& h = it->second;
  // For "ping" this yields "Exit status: 0 the unit answered, 1 it did not, 2 usage error", then
  // "Examples:" and the two examples, each on its own line indented by two spaces.
  return std::string("Exit status: ") + h.exits + "\nExamples:\n  " + h.example1 + "\n  " +
         h.example2 + "\n";
}

}  // namespace volm
