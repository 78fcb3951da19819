/*
 * Pings the unit at the given address once, prints the matching result message, and returns 0 when
 * it answered, 1 otherwise.
 */
#include "cli/ping_command.h"

#include "app/ping_messages.h"
#include "app/wide_format.h"

namespace volm {

int run_ping_command(const std::string& ip, std::FILE* out) {
  const bool answered = ping_unit(from_utf8(ip));
  std::fprintf(out, "%s\n", to_utf8(ping_result_message(answered).text).c_str());
  return answered ? 0 : 1;
}

}  // namespace volm
