// Every text the device info commands show, with the caption, icon and
// buttons of its box, looked up in the translation catalogue at the moment
// it is asked for (English built-in texts otherwise).
#pragma once

#include <string>

#include "app/assign_ip_messages.h"

namespace volm {

// Units that rewrite their identity themselves when they start: "Current
// device will reconfigure device info after startup!\nDo you wan't to
// continue anyway?" (Warning, Yes and No, No the default).
shell_message reconfigure_info_question();

// "Configuration is not allowed for this unit!" (Error).
shell_message info_not_allowed_message();
// "Current configuration is not supported!" (Error), for a command that is
// neither of the two identity commands.
shell_message configuration_not_supported_message();
// "Operation failed!" (Error), for a failed identity or serial write.
shell_message operation_failed_message();

// The identity was written but the serial follow-up failed: the unit took
// its new identity and restarted, its serial line was not reset (Error).
shell_message info_follow_up_failed_message(int code);
// "Device info written." for the message pane.
std::u16string info_written_text();

// The busy note while the identity is written (its caption is
// busy_note_caption(); the follow-up serial write shows serial_busy_text()).
std::u16string info_busy_text();

}  // namespace volm
