// `volmctl ping IP`: one echo, as the desktop program's "Ping".
#pragma once

#include <cstdio>
#include <string>

namespace volm {

// 0 when the unit answered, 1 when not.
int run_ping_command(const std::string& ip, std::FILE* out);

}  // namespace volm
