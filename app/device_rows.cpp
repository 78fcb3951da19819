/*
 * Turns device records and the list's state into the translated texts of the device list: the row
 * cells, the message pane for a selection, the status bar and the search notes. Each text goes
 * through tr_text with an English built-in text, and formatted texts are filled by format_wide.
 * device_at is the bounds-checked way from a row index to a record; message_pane_text does its own
 * range check before calling it. The last two helpers turn raw bytes of a unit's block into narrow
 * text.
 */
#include "app/device_rows.h"

#include <cstdio>
#include <cstring>

#include "app/wide_format.h"
#include "support/textconv.h"
#include "support/translate.h"
#include "support/useful.h"

namespace volm {

std::u16string status_text(int status) {
  switch (status) {
    case STATUS_ONLINE:
      return tr_text("Online", u"Online");
    case STATUS_IN_USE:
      return tr_text("Used", u"Used");
    case STATUS_UNREACHABLE:
      return tr_text("Unreachable!", u"Unreachable!");
    default:
      return u"???";
  }
}

std::u16string address_mode_text(const device_record& rec) {
  // Any nonzero byte at the dhcp offset counts as DHCP.
  if (unit_info_bytes(&rec.info)[unit_info_offset::dhcp] != 0) return tr_text("DHCP", u"DHCP");
  return tr_text("Static IP", u"Static IP");
}

// Rows are numbered from 1: row 0 shows "1".
std::u16string row_number_text(unsigned row) { return format_wide(u"%u", {row + 1}); }

std::u16string row_id_text(const device_record& rec) {
  // Takes entries 0 and 3 of the label multistring; the second is placed after "SN:".
  return format_wide(u"%s (SN:%s)",
                     {multistring_at(rec.label_texts, 0), multistring_at(rec.label_texts, 3)});
}

std::u16string row_note_text(const device_record& rec) {
  return format_wide(u"%s, %s", {status_text(rec.status), address_mode_text(rec)});
}

const device_record* device_at(shared_list* devices, long row) {
  // A null list, a negative row, or a row at or past the count gives null. Callers can therefore
  // walk rows from 0 until the first null.
  if (!devices || row < 0 || static_cast<unsigned long>(row) >= list_count(devices)) {
    return nullptr;
  }
  void* item = nullptr;
  list_item(list_step(devices, LIST_AT, static_cast<unsigned>(row)), &item);
  return static_cast<const device_record*>(item);
}

std::u16string found_text(int count) {
  return format_wide(tr_text("Found %d device(s).", u"Found %d device(s)."), {count});
}

std::u16string search_busy_text() {
  return tr_text("Searching devices. Please, wait...", u"Searching devices. Please, wait...");
}

std::u16string no_device_advice_text() {
  return tr_text(
      "No device found. Check network. Check firewall. Avoid to place device after a router. "
      "Maybe device is not ready yet.",
      u"No device found. Check network. Check firewall. Avoid to place device after a router. "
      u"Maybe device is not ready yet.");
}

namespace {

std::u16string unreachable_advice(const device_record& rec) {
  std::u16string text = tr_text(
      "Device is unreachable! IP configuration is invalid. Device network should be the same as "
      "PC network.",
      u"Device is unreachable! IP configuration is invalid. Device network should be the same as "
      u"PC network.");
  text += u"\r\n";
  // rfind at position 0 can only match at the start, so this is a prefix test for addresses
  // beginning "169.254.".
  if (std::u16string(rec.ip_text).rfind(u"169.254.", 0) == 0) {
    text += tr_text(
        "Device has Auto IP address (169.254.xxx.xxx). It means that device was configured to "
        "get IP dynamically, but it failed. Check DHCP server or set Auto IP address on your PC "
        "too.",
        u"Device has Auto IP address (169.254.xxx.xxx). It means that device was configured to "
        u"get IP dynamically, but it failed. Check DHCP server or set Auto IP address on your PC "
        u"too.");
  } else {
    text += tr_text("Assign correct IP address and subnet mask to match PC network.",
                    u"Assign correct IP address and subnet mask to match PC network.");
  }
  return text;
}

}  // namespace

std::u16string message_pane_text(shared_list* devices, long selected) {
  const unsigned count = list_count(devices);
  // An empty list shows the advice whatever index is selected.
  if (count == 0) return no_device_advice_text();
  // No selection (-1) or an index past the end shows the count of units instead.
  if (selected < 0 || static_cast<unsigned long>(selected) >= count) {
    return found_text(static_cast<int>(count));
  }
  const device_record* rec = device_at(devices, selected);
  if (!rec) return std::u16string();
  switch (rec->status) {
    case STATUS_ONLINE:
      return tr_text("Device is online.", u"Device is online.");
    case STATUS_NOT_EVALUATED:
      return tr_text("Device not found.", u"Device not found.");
    case STATUS_IN_USE:
      return tr_text("Device is in use and any configuration is not allowed.",
                     u"Device is in use and any configuration is not allowed.");
    case STATUS_UNREACHABLE:
      return unreachable_advice(*rec);
    default:
      // Unknown statuses leave the pane empty.
      return std::u16string();
  }
}

std::u16string status_bar_text(shared_list* devices) {
  return format_wide(tr_text("Found: %ld", u"Found: %ld"),
                     {static_cast<long>(list_count(devices))});
}

std::string dotted_bytes(const std::uint8_t* b) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

std::string identity_field_text(const std::uint8_t* field, std::size_t width) {
  char text[32] = {};
  // Copies at most 31 bytes and stops at the field's first zero. The zero-filled buffer therefore
  // always keeps a terminator at index 31 or earlier.
  std::memcpy(text, field, strnlen(reinterpret_cast<const char*>(field), width < 31 ? width : 31));
  char16_t wide[32];
  // A zero return from the conversion gives an empty text.
  if (utf8_to_wide(text, wide, 32) == 0) return {};
  return to_utf8(wide);
}

}  // namespace volm
