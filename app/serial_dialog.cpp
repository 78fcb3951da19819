#include "app/serial_dialog.h"

#include "app/ui_texts.h"

#include "app/serial_messages.h"

namespace volm {
namespace {

// Range markers: an ordinary unit, a unit whose rate is set by DIP switches,
// a MOTA7 unit.
constexpr std::uint8_t ordinary_marker = 0;
constexpr std::uint8_t dip_switch_marker = 1;
constexpr std::uint8_t mota7_marker = 2;

std::u16string ascii_to_wide(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

// The offered baud list holds last - first + 1 entries.
int baud_list_size(std::uint8_t marker) {
  const baud_range range = offered_baud_range(marker);
  return static_cast<int>(range.last - range.first + 1);
}

// A value as a list position: itself when the list has that many entries,
// otherwise nothing (as a list refuses to select past its end).
int position_in_list(int value, int list_size) {
  return value >= 0 && value < list_size ? value : NO_SELECTION;
}

constexpr int DATA_BITS_ENTRIES = 2;
constexpr int PARITY_ENTRIES = 3;
constexpr int STOP_BITS_ENTRIES = 2;

// The format bits of the three list positions; a position outside its list
// adds nothing.
std::uint8_t format_of(const serial_form& form) {
  unsigned bits = 0;
  if (position_in_list(form.data_bits, DATA_BITS_ENTRIES) == 1) bits |= LINE_FORMAT_SEVEN_BITS;
  if (position_in_list(form.parity, PARITY_ENTRIES) != NO_SELECTION) {
    bits |= static_cast<unsigned>(form.parity);
  }
  if (position_in_list(form.stop_bits, STOP_BITS_ENTRIES) != NO_SELECTION) {
    bits |= static_cast<unsigned>(form.stop_bits) << LINE_FORMAT_STOP_SHIFT;
  }
  return static_cast<std::uint8_t>(bits);
}

}  // namespace

baud_range offered_baud_range(std::uint8_t marker) {
  switch (marker) {
    case dip_switch_marker:
      return {6, 9};
    case mota7_marker:
      return {7, 10};
    default:
      return {0, 10};
  }
}

std::vector<baud_choice> baud_choices(std::uint8_t marker) {
  const baud_range range = offered_baud_range(marker);
  std::vector<baud_choice> choices;
  for (unsigned index = range.first; index <= range.last; ++index) {
    choices.push_back({index, ascii_to_wide(std::to_string(baud_of_index(index)))});
  }
  return choices;
}

// The entries are fixed list contents, like the dialog's labels, and are not
// looked up in the catalogue.
std::vector<std::u16string> data_bits_choices() { return {u"8", u"7"}; }
std::vector<std::u16string> parity_choices() {
  return {ui_text("None"), ui_text("Even"), ui_text("Odd")};
}
std::vector<std::u16string> stop_bits_choices() { return {u"1", u"2"}; }

bool format_lists_enabled(const serial_form& form) { return form.marker == ordinary_marker; }

serial_form serial_form_load(const serial_settings& record) {
  serial_form form;
  form.marker = record.marker;
  const baud_range range = offered_baud_range(record.marker);
  const int from_first = static_cast<int>(record.baud_index) - static_cast<int>(range.first);
  form.baud = position_in_list(from_first, baud_list_size(record.marker));
  // Disabled lists always read 8 / None / 1, so what cannot be changed is
  // never written back as anything else.
  const std::uint8_t format = format_lists_enabled(form) ? record.line_format : 0;
  form.data_bits = (format & LINE_FORMAT_SEVEN_BITS) ? 1 : 0;
  form.parity = position_in_list(format & LINE_FORMAT_PARITY, PARITY_ENTRIES);
  form.stop_bits =
      position_in_list((format & LINE_FORMAT_STOP) >> LINE_FORMAT_STOP_SHIFT, STOP_BITS_ENTRIES);
  return form;
}

bool select_baud_rate(serial_form& form, unsigned long rate) {
  const baud_range range = offered_baud_range(form.marker);
  for (unsigned index = range.first; index <= range.last; ++index) {
    if (baud_of_index(index) == rate) {
      form.baud = static_cast<int>(index - range.first);
      return true;
    }
  }
  return false;
}

serial_settings serial_form_store(const serial_form& form) {
  serial_settings record{0, 0, 0, 0};
  const int baud = position_in_list(form.baud, baud_list_size(form.marker));
  if (baud != NO_SELECTION) {
    record.baud_index = static_cast<std::uint8_t>(static_cast<unsigned>(baud) +
                                                  offered_baud_range(form.marker).first);
  }
  if (format_lists_enabled(form)) record.line_format = format_of(form);
  return record;
}

bool seven_bits_without_parity(std::uint8_t line_format) {
  return (line_format & LINE_FORMAT_SEVEN_BITS) != 0 && (line_format & LINE_FORMAT_PARITY) == 0;
}

std::optional<shell_message> serial_check_message(serial_check check) {
  if (check == serial_check::seven_bits_no_parity) return seven_bits_no_parity_message();
  return std::nullopt;
}

serial_check confirm_serial(const serial_form& form, serial_settings* out) {
  const serial_settings record = serial_form_store(form);
  if (seven_bits_without_parity(record.line_format)) return serial_check::seven_bits_no_parity;
  if (out) *out = record;
  return serial_check::ok;
}

}  // namespace volm
