/*
 * Builds each Assign IP message box from error_box or warning_box, which pair a translated text
 * with a translated caption, the matching icon and a single OK button. Each function runs tr_text
 * again every time it is called, with the English text as fallback, so nothing is cached between
 * boxes. The same-subnet question is the one box that changes its buttons and default after
 * construction.
 */
#include "app/assign_ip_messages.h"

#include "app/wide_format.h"
#include "support/translate.h"

namespace volm {
namespace {

std::u16string error_caption() { return tr_text("Error", u"Error"); }
std::u16string warning_caption() { return tr_text("Warning", u"Warning"); }

shell_message error_box(std::u16string text) {
  // The caption is looked up again for every box, together with the text passed in.
  return {std::move(text), error_caption(), box_icon::error, box_buttons::ok};
}
shell_message warning_box(std::u16string text) {
  return {std::move(text), warning_caption(), box_icon::warning, box_buttons::ok};
}

}  // namespace

shell_message device_in_use_message() {
  return error_box(tr_text("Device is in used! Configuration is not possible.",
                           u"Device is in used! Configuration is not possible."));
}

shell_message plx4_firmware_warning() {
  return warning_box(tr_text(
      "Actual pump firmware can't setup IP setting. Please update firmware to v6.37 or higher!",
      u"Actual pump firmware can't setup IP setting. Please update firmware to v6.37 or "
      u"higher!"));
}

shell_message assign_ip_failed_message() {
  return error_box(
      tr_text("Assigning IP address failed! Please, check connection and network settings.",
              u"Assigning IP address failed! Please, check connection and network settings."));
}

shell_message not_on_local_subnet_question(const std::string& address) {
  // format_wide puts the address, converted from UTF-8, in place of the %s; the address is the
  // dotted text that confirm_assign_ip reprinted.
  shell_message m = warning_box(format_wide(
      tr_text("The address you entered (%s) is not on the same subnet as this PC.\nDevice can "
              "become actually unreachable.\nDo you want to continue?",
              u"The address you entered (%s) is not on the same subnet as this PC.\nDevice can "
              u"become actually unreachable.\nDo you want to continue?"),
      {from_utf8(address)}));
  // Replaces the single OK that warning_box sets, since the ask callback must return a choice
  // between going on and stopping.
  m.buttons = box_buttons::ok_cancel;
  // Going on can lose the unit: Enter must not do it.
  m.default_button = box_default::second;
  return m;
}

shell_message invalid_address_message() {
  return warning_box(tr_text("Invalid IP address.", u"Invalid IP address."));
}
shell_message invalid_mask_message() {
  return warning_box(tr_text("Invalid subnet mask.", u"Invalid subnet mask."));
}
shell_message invalid_gateway_message() {
  return warning_box(tr_text("Invalid Gateway address.", u"Invalid Gateway address."));
}
shell_message invalid_mac_message() {
  return warning_box(tr_text("Invalid MAC address.", u"Invalid MAC address."));
}

std::u16string assign_ip_busy_text() {
  return tr_text("Assigning IP. Please, wait...", u"Assigning IP. Please, wait...");
}
std::u16string busy_note_caption() { return tr_text("Message", u"Message"); }
std::u16string ip_settings_sent_text() { return tr_text("IP settings sent.", u"IP settings sent."); }

}  // namespace volm
