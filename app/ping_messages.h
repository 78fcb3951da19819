// The "Ping" command: one echo with the command's time-out and the message
// that tells how it went.
#pragma once

#include <string>

#include "app/assign_ip_messages.h"

namespace volm {

// "Ping was succesful." (Message) or "Ping failed! ..." (Error).
shell_message ping_result_message(bool answered);

// Pings the dotted address; a text that is not an address pings 0.0.0.0,
// which fails. True when the unit answered.
bool ping_unit(const std::u16string& ip_text);

}  // namespace volm
