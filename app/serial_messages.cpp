/*
 * Builds every message box and busy text of the serial settings command as shell_message values
 * carrying text, caption, icon and buttons. Each text goes through tr_text with a narrow catalogue
 * key and a wide built-in fallback, so the lookup happens on every call. Error boxes share
 * error_box, and the DIP-switch boxes turn the stored baud index into a rate and format it with
 * the unit's name. fixed_rate_message is the entry point for units whose rate cannot be changed,
 * choosing by read path and read result among the DIP-switch and fixed-rate texts.
 */
#include "app/serial_messages.h"

#include "app/error_text.h"
#include "app/wide_format.h"
#include "devconfig/serial_settings.h"
#include "platform/result_codes.h"
#include "support/translate.h"

namespace volm {
namespace {

// Looked up on every call, so a catalogue change shows in the next box built.
std::u16string error_caption() { return tr_text("Error", u"Error"); }

// Error icon and a single OK button; the text is taken by value and moved into the message.
shell_message error_box(std::u16string text) {
  return {std::move(text), error_caption(), box_icon::error, box_buttons::ok};
}

// The DIP-switch texts are formats: "%s" takes the unit's name, "%u" its rate.
shell_message dip_switch_box(const char16_t* format, const std::u16string& name_text,
                             unsigned baud_index) {
  // The record carries a baud index, not a rate; baud_of_index turns it into the number that %u
  // shows, narrowed to unsigned for the format.
  const auto rate = static_cast<unsigned>(baud_of_index(baud_index));
  // Arguments fill the format in order: name_text goes to %s, the rate to %u. The box has a
  // Warning caption and icon with OK only.
  return {format_wide(format, {name_text, rate}), tr_text("Warning", u"Warning"), box_icon::warning,
          box_buttons::ok};
}

}  // namespace

shell_message device_not_online_message() {
  return error_box(tr_text("Device is not online! Configuration is not possible.",
                           u"Device is not online! Configuration is not possible."));
}

// One switch, two rates. The same table also exists on its own in dip_table under a separate
// catalogue key, so a wording change has to be made in both places.
shell_message dip_switch_two_rate_message(const std::u16string& name_text, unsigned baud_index) {
  return dip_switch_box(tr_text("Device %s is configured to baudrate %u.\r\n"
                                "To change baudrate set DIP-switch and restart unit:\r\n"
                                " 57600  - DIP1=OFF\r\n"
                                " 115200 - DIP1=ON",
                                u"Device %s is configured to baudrate %u.\r\n"
                                u"To change baudrate set DIP-switch and restart unit:\r\n"
                                u" 57600  - DIP1=OFF\r\n"
                                u" 115200 - DIP1=ON"),
                        name_text, baud_index);
}

// Two switches, four rates; like the two-rate text, its table is repeated under its own key in
// dip_table.
shell_message dip_switch_four_rate_message(const std::u16string& name_text, unsigned baud_index) {
  return dip_switch_box(tr_text("Device %s is configured to baudrate %u.\r\n"
                                "To change baudrate set DIP-switch and restart unit:\r\n"
                                " 57600  - DIP1=OFF, DIP2=OFF\r\n"
                                " 115200 - DIP1=ON, DIP2=OFF\r\n"
                                " 230400 - DIP1=OFF, DIP2=ON\r\n"
                                " 460800 - DIP1=ON, DIP2=ON",
                                u"Device %s is configured to baudrate %u.\r\n"
                                u"To change baudrate set DIP-switch and restart unit:\r\n"
                                u" 57600  - DIP1=OFF, DIP2=OFF\r\n"
                                u" 115200 - DIP1=ON, DIP2=OFF\r\n"
                                u" 230400 - DIP1=OFF, DIP2=ON\r\n"
                                u" 460800 - DIP1=ON, DIP2=ON"),
                        name_text, baud_index);
}

namespace {

// Only the switch table, for the unread message, where no rate sentence comes before it.
std::u16string dip_table(bool four_rates) {
  if (four_rates) {
    return tr_text("To change baudrate set DIP-switch and restart unit:\r\n"
                   " 57600  - DIP1=OFF, DIP2=OFF\r\n"
                   " 115200 - DIP1=ON, DIP2=OFF\r\n"
                   " 230400 - DIP1=OFF, DIP2=ON\r\n"
                   " 460800 - DIP1=ON, DIP2=ON",
                   u"To change baudrate set DIP-switch and restart unit:\r\n"
                   u" 57600  - DIP1=OFF, DIP2=OFF\r\n"
                   u" 115200 - DIP1=ON, DIP2=OFF\r\n"
                   u" 230400 - DIP1=OFF, DIP2=ON\r\n"
                   u" 460800 - DIP1=ON, DIP2=ON");
  }
  // The two-rate table, used when four_rates is false.
  return tr_text("To change baudrate set DIP-switch and restart unit:\r\n"
                 " 57600  - DIP1=OFF\r\n"
                 " 115200 - DIP1=ON",
                 u"To change baudrate set DIP-switch and restart unit:\r\n"
                 u" 57600  - DIP1=OFF\r\n"
                 u" 115200 - DIP1=ON");
}

}  // namespace

// The unread sentence gets the code's text through failure_with_code, then a CRLF and the table.
// The layout matches the full texts, with the rate sentence replaced.
shell_message dip_switch_unread_message(const std::u16string& name_text, bool four_rates, int code) {
  const std::u16string first = failure_with_code(
      format_wide(tr_text("The baudrate of device %s could not be read.",
                          u"The baudrate of device %s could not be read."),
                  {name_text}),
      code);
  return {first + u"\r\n" + dip_table(four_rates), tr_text("Warning", u"Warning"),
          box_icon::warning, box_buttons::ok};
}

// serial_read_failed_question reuses this text, so the command line and the dialog path report a
// failed read with the same first sentence.
shell_message serial_read_failed_message(int code) {
  return error_box(failure_with_code(tr_text("The serial settings could not be read from the unit.",
                                             u"The serial settings could not be read from the unit."),
                                     code));
}

// Built field by field because it needs two buttons and a default button, which the brace form
// used elsewhere does not set.
shell_message serial_read_failed_question(int code) {
  shell_message m;
  m.text = serial_read_failed_message(code).text;
  m.text += u"\n";
  m.text += tr_text(
      "The dialog would show default values (115200 baud, 8 data bits, no parity, 1 stop bit), "
      "not the unit's own settings, and OK would write them.\nOpen the dialog anyway?",
      u"The dialog would show default values (115200 baud, 8 data bits, no parity, 1 stop bit), "
      u"not the unit's own settings, and OK would write them.\nOpen the dialog anyway?");
  m.caption = tr_text("Warning", u"Warning");
  m.icon = box_icon::warning;
  // OK and Cancel with the second button, Cancel, as the default, so pressing Enter does not open
  // a dialog whose OK would write the defaults.
  m.buttons = box_buttons::ok_cancel;
  m.default_button = box_default::second;
  return m;
}

// The busy note while the settings are read; the caller supplies the caption.
std::u16string serial_read_busy_text() {
  return tr_text("Reading serial settings. Please, wait...", u"Reading serial settings. Please, wait...");
}

std::u16string serial_written_text() {
  return tr_text("Serial settings written.", u"Serial settings written.");
}

// Message caption with no icon: it reports a fixed property, not a failure.
shell_message plx4_fixed_baud_message() {
  return {tr_text("Pump PLX4100 has fixed baudrate 115200. No change is available!",
                  u"Pump PLX4100 has fixed baudrate 115200. No change is available!"),
          tr_text("Message", u"Message"), box_icon::none, box_buttons::ok};
}

shell_message seven_bits_no_parity_message() {
  // Shown as built in, never translated.
  return error_box(u"Combination of 7 databits and no parity is not allowed!");
}

// failure_with_code appends the code's text, as in the read failure.
shell_message serial_failed_message(int code) {
  return error_box(failure_with_code(tr_text("Configuration of serial settings failed!",
                                             u"Configuration of serial settings failed!"),
                                     code));
}

std::u16string serial_busy_text() {
  return tr_text("Configure serial settings. Please, wait...",
                 u"Configure serial settings. Please, wait...");
}

// Only the two DIP-switch paths look at the read result. Every other path gets the fixed-rate text
// with no rate named, whatever the result.
shell_message fixed_rate_message(const device_record& rec, const serial_read_result& read) {
  // A rate is named only when the unit reported one.
  const bool unread = read.result != RC_SUCCESS;
  switch (read.path) {
    case serial_path::dip_two_rate:
      // For example, a four-rate unit whose read returned a non-success code gets the unread text
      // with the four-row table and that code. On success, the box names baud_of_index of the
      // index that was read.
      if (unread) return dip_switch_unread_message(rec.name_text, false, read.result);
      return dip_switch_two_rate_message(rec.name_text, read.record.baud_index);
    case serial_path::dip_four_rate:
      if (unread) return dip_switch_unread_message(rec.name_text, true, read.result);
      return dip_switch_four_rate_message(rec.name_text, read.record.baud_index);
    default:
      return plx4_fixed_baud_message();
  }
}

}  // namespace volm
