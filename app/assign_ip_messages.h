// Every text the Assign IP dialog and procedure show, with the caption, icon
// and buttons of its box, looked up in the translation catalogue at the
// moment it is asked for (English built-in texts otherwise).
#pragma once

#include <string>

namespace volm {

enum class box_icon { none, error, warning };
enum class box_buttons { ok, ok_cancel, yes_no };
// Which button the box starts on.
enum class box_default { first, second };

// One message box as the shell shows it.
struct shell_message {
  std::u16string text;
  std::u16string caption;
  box_icon icon = box_icon::none;
  box_buttons buttons = box_buttons::ok;
  box_default default_button = box_default::first;
};

// "Device is in used! Configuration is not possible." (Error).
shell_message device_in_use_message();
// The old PLX4 pump firmware warning (Warning); the assignment goes on.
shell_message plx4_firmware_warning();
// "Assigning IP address failed! ..." (Error).
shell_message assign_ip_failed_message();
// The same-subnet question naming the address entered (Warning, OK and
// Cancel, Cancel the default).
shell_message not_on_local_subnet_question(const std::string& address);
// The four validation messages (Warning).
shell_message invalid_address_message();
shell_message invalid_mask_message();
shell_message invalid_gateway_message();
shell_message invalid_mac_message();

// The busy note shown while an assignment runs, and its caption.
std::u16string assign_ip_busy_text();
std::u16string busy_note_caption();
// "IP settings sent." for the message pane after an assignment.
std::u16string ip_settings_sent_text();

}  // namespace volm
