// How the device list shows a unit: the texts of its row, of the message
// pane that explains the selected unit, and of the status bar. The desktop
// program and the command line print the same texts.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/device_record.h"
#include "support/shared_list.h"

namespace volm {

// Marks a wide text that is looked up elsewhere (tr_wide), so the catalogue
// check finds it.
constexpr const char16_t* text_key(const char16_t* text) { return text; }

// Column captions of the list, looked up as wide texts.
struct list_column {
  const char16_t* header;
  int width;
};
inline constexpr list_column DEVICE_LIST_COLUMNS[] = {
    {text_key(u"Device"), 50}, {text_key(u"IP"), 100},   {text_key(u"MAC"), 100},
    {text_key(u"ID"), 240},    {text_key(u"Note"), 180}};

// "Online", "Used", "Unreachable!", or "???" for any other status.
std::u16string status_text(int status);
// "DHCP" or "Static IP" by the unit's configured address mode.
std::u16string address_mode_text(const device_record& rec);

std::u16string row_number_text(unsigned row);
std::u16string row_id_text(const device_record& rec);    // "%s (SN:%s)"
std::u16string row_note_text(const device_record& rec);  // "%s, %s"

// The message pane for the selected index of the list (-1: none).
std::u16string message_pane_text(shared_list* devices, long selected);
// Part 0 of the status bar: "Found: %ld".
std::u16string status_bar_text(shared_list* devices);
// "Found %d device(s)."
std::u16string found_text(int count);
// The busy note while a search runs.
std::u16string search_busy_text();
// The advice shown when a search found nothing.
std::u16string no_device_advice_text();

// The record at a row, or null.
const device_record* device_at(shared_list* devices, long row);

// Four address bytes of a unit's block as dotted text.
std::string dotted_bytes(const std::uint8_t* b);
// A NUL-padded identity field of the given width (at most 31 bytes) as
// valid UTF-8, whatever the unit sent; empty when it is not UTF-8.
std::string identity_field_text(const std::uint8_t* field, std::size_t width);

}  // namespace volm
