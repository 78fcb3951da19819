/*
 * Builds the message boxes and status texts of the device info dialog. Each shell_message carries
 * a text, a caption, an icon and buttons. The error messages go through error_box, so they share
 * the "Error" caption, the error icon and a single OK button.
 */
#include "app/info_messages.h"

#include "app/error_text.h"
#include "support/translate.h"

namespace volm {
namespace {

shell_message error_box(std::u16string text) {
  return {std::move(text), tr_text("Error", u"Error"), box_icon::error, box_buttons::ok};
}

}  // namespace

shell_message reconfigure_info_question() {
  // The default is the second button of the Yes/No pair.
  return {tr_text("Current device will reconfigure device info after startup!\n"
                  "Do you wan't to continue anyway?",
                  u"Current device will reconfigure device info after startup!\n"
                  u"Do you wan't to continue anyway?"),
          tr_text("Warning", u"Warning"), box_icon::warning, box_buttons::yes_no,
          box_default::second};
}

shell_message info_not_allowed_message() {
  return error_box(tr_text("Configuration is not allowed for this unit!",
                           u"Configuration is not allowed for this unit!"));
}

shell_message configuration_not_supported_message() {
  return error_box(tr_text("Current configuration is not supported!",
                           u"Current configuration is not supported!"));
}

shell_message operation_failed_message() {
  return error_box(tr_text("Operation failed!", u"Operation failed!"));
}

// The code's text, when it has one, follows the sentence; code 0 leaves the sentence alone.
shell_message info_follow_up_failed_message(int code) {
  return error_box(failure_with_code(
      tr_text("The device info was written and the unit restarted, but resetting its serial line "
              "to 9600 8N1 failed.",
              u"The device info was written and the unit restarted, but resetting its serial line "
              u"to 9600 8N1 failed."),
      code));
}

std::u16string info_written_text() { return tr_text("Device info written.", u"Device info written."); }

std::u16string info_busy_text() {
  return tr_text("Configure device info. Please, wait...",
                 u"Configure device info. Please, wait...");
}

}  // namespace volm
