// The serial configuration dialog without a toolkit: the entries of its four
// drop-down lists, which of them are enabled, how a serial settings record
// is loaded into the selections and stored back, and what OK does. The
// desktop view binds its lists to serial_form; the command line fills one
// from its options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/assign_ip_messages.h"
#include "devconfig/serial_settings.h"

namespace volm {

// Line format bits of the record.
inline constexpr std::uint8_t LINE_FORMAT_PARITY = 0x03;  // 0 None, 1 Even, 2 Odd
inline constexpr std::uint8_t LINE_FORMAT_STOP = 0x0C;    // 0 one stop bit, 1 two
inline constexpr int LINE_FORMAT_STOP_SHIFT = 2;
inline constexpr std::uint8_t LINE_FORMAT_SEVEN_BITS = 0x10;  // set: 7 data bits, clear: 8

// A list position that selects nothing.
inline constexpr int NO_SELECTION = -1;

// The baud indexes a range marker offers, first to last, both included: 6-9
// for marker 1 (DIP-switch units), 7-10 for marker 2 (MOTA7 units), 0-10 for
// every other marker.
struct baud_range {
  unsigned first;
  unsigned last;
};
baud_range offered_baud_range(std::uint8_t marker);

// One entry of the baud list: the index it carries and the rate it shows.
struct baud_choice {
  unsigned index;
  std::u16string text;  // the rate in decimal digits
};
std::vector<baud_choice> baud_choices(std::uint8_t marker);

// The other three lists; a list position is the field's value.
std::vector<std::u16string> data_bits_choices();  // "8", "7"
std::vector<std::u16string> parity_choices();     // "None", "Even", "Odd"
std::vector<std::u16string> stop_bits_choices();  // "1", "2"

// What the lists hold: the marker they were filled for and one position per
// list (NO_SELECTION for none). The baud position counts from the first
// offered index.
struct serial_form {
  std::uint8_t marker = 0;
  int baud = NO_SELECTION;
  int data_bits = 0;
  int parity = 0;
  int stop_bits = 0;
};

// The dialog's start. For every marker but 0 (DIP-switch and MOTA7 units)
// the disabled format lists show 8 data bits, no parity and 1 stop bit,
// whatever the record says. A baud index the marker
// does not offer selects no rate at all: the unit's real rate is not in the
// list, and putting some other rate in its place would pretend a setting the
// unit does not have. A format value past the end of its list (parity 3,
// stop bits 2 or 3) likewise selects nothing in that list.
serial_form serial_form_load(const serial_settings& record);

// The baud list is always enabled; data bits, parity and stop bits only for
// an ordinary unit (marker 0).
bool format_lists_enabled(const serial_form& form);

// Selects the entry of that rate; false (nothing changed) when the marker
// does not offer it.
bool select_baud_rate(serial_form& form, unsigned long rate);

// The selections as a record, built from all zeros: marker 0, the selected
// index (0, that is 1200, when no rate is selected), the format bits of the
// selected positions (nothing selected counts as 8 / None / 1; disabled
// lists give format 0).
serial_settings serial_form_store(const serial_form& form);

// 7 data bits without parity, which no unit accepts.
bool seven_bits_without_parity(std::uint8_t line_format);

enum class serial_check {
  ok,                    // record stored, dialog closes with 1
  seven_bits_no_parity,  // refused, dialog stays open
};

// The refusal's message box; none for ok.
std::optional<shell_message> serial_check_message(serial_check check);

// OK: stores the form and refuses 7 data bits without parity. *out is
// untouched unless the result is ok.
serial_check confirm_serial(const serial_form& form, serial_settings* out);

}  // namespace volm
