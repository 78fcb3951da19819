/*
 * Builds dialog titles and message names that identify a unit by its address and its name. When
 * the name holds nothing but dashes and blanks, the MAC stands in for it. All texts are looked up
 * through tr_text and filled by format_wide.
 */
#include "app/dialog_titles.h"

#include "app/wide_format.h"
#include "support/translate.h"

namespace volm {
namespace {

// "10.0.0.7, PUMP-TW9": the address and the name or MAC.
std::u16string unit_in_title(const device_record& rec) {
  return std::u16string(rec.ip_text) + u", " + unit_name_or_mac(rec);
}

}  // namespace

namespace {

// The name is "device name-model"; a unit without either has only "-".
bool has_name(const device_record& rec) {
  // An empty name, or one made only of '-' and ' ' such as "-", counts as no name.
  return std::u16string(rec.name_text).find_first_not_of(u"- ") != std::u16string::npos;
}

}  // namespace

std::u16string unit_mac_text(const std::u16string& mac_text) {
  return format_wide(tr_text("MAC %s", u"MAC %s"), {mac_text});
}

std::u16string unit_name_or_mac(const device_record& rec) {
  return has_name(rec) ? std::u16string(rec.name_text) : unit_mac_text(rec.mac_text);
}

std::u16string unit_name_and_mac(const device_record& rec) {
  if (!has_name(rec)) return unit_mac_text(rec.mac_text);
  return std::u16string(rec.name_text) + u" (" + unit_mac_text(rec.mac_text) + u")";
}

std::u16string assign_ip_dialog_title(const device_record& rec, bool by_mac) {
  // rec is not read on this path, so the title names no unit.
  if (by_mac) return tr_text("Assign IP by MAC", u"Assign IP by MAC");
  return format_wide(tr_text("Assign IP: %s", u"Assign IP: %s"), {unit_in_title(rec)});
}

std::u16string serial_dialog_title(const device_record& rec) {
  return format_wide(tr_text("Serial configuration: %s", u"Serial configuration: %s"),
                     {unit_in_title(rec)});
}

std::u16string info_dialog_title(const device_record& rec, bool vqk6310) {
  // The VQK6310 title adds the serial-line reset warning, while the unit text that follows it is
  // the same in both titles.
  if (vqk6310) {
    return format_wide(tr_text("Configure VQK6310: %s (OK also resets the serial line to 9600 8N1)",
                               u"Configure VQK6310: %s (OK also resets the serial line to 9600 8N1)"),
                       {unit_in_title(rec)});
  }
  return format_wide(tr_text("Configure dev. info: %s", u"Configure dev. info: %s"),
                     {unit_in_title(rec)});
}

}  // namespace volm
