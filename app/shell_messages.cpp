/*
 * Builds the main window's own message boxes, the About text and a unit's web address. Captions
 * and most texts are looked up through tr_text on each call. The About text joins program
 * constants from the headers with translated labels.
 */
#include "app/shell_messages.h"

#include "app/shell_commands.h"
#include "app/wide_format.h"
#include "support/translate.h"

namespace volm {
namespace {

// Product data of the About box.
constexpr const char16_t* notice_line = u"Copyright (C) 2026 the VOLM Configuration developers";
constexpr const char16_t* contact_address = u"support@volm-config.example";

}  // namespace

// Only the caption goes through tr_text.
shell_message network_unavailable_message() {
  // Shown before anything else works, so it never goes through the catalogue.
  return {u"WinSock is not available!", tr_text("Error", u"Error"), box_icon::error,
          box_buttons::ok};
}

shell_message no_device_found_message() {
  return {tr_text("No device found!", u"No device found!"), tr_text("Message", u"Message"),
          box_icon::warning, box_buttons::ok};
}

shell_message open_web_failed_message() {
  return {tr_text("Opening web page failed.", u"Opening web page failed."),
          tr_text("Error", u"Error"), box_icon::error, box_buttons::ok};
}

// Narrow program constants are widened with from_utf8. The build variant is appended straight
// after the version number, so any space has to come from the constant itself.
std::u16string about_text() {
  std::u16string text = from_utf8(PROGRAM_SHORT_NAME);
  text += u"\n";
  text += from_utf8(PROGRAM_DESCRIPTION);
  text += u"\n\n";
  text += tr_text("Version:", u"Version:");
  text += u" " + from_utf8(PROGRAM_VERSION) + from_utf8(PROGRAM_BUILD_VARIANT) + u"\n";
  text += tr_text("Build date:", u"Build date:");
  text += u" " + from_utf8(PROGRAM_BUILD_DATE) + u"\n\n";
  text += notice_line;
  text += u"\n";
  text += tr_text("Contact:", u"Contact:");
  text += u" ";
  text += contact_address;
  return text;
}

shell_message about_message() {
  return {about_text(), tr_text("About application", u"About application"), box_icon::none,
          box_buttons::ok};
}

// An empty address gives an empty result rather than a bare scheme, so callers can test for
// emptiness before opening anything.
std::u16string web_page_address(const std::u16string& ip_text) {
  if (ip_text.empty()) return {};
  return format_wide(u"http://%s", {ip_text});
}

}  // namespace volm
