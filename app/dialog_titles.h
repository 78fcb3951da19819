// The titles of the device dialogs: each names the unit it acts on, so a
// technician with a fleet in the list sees which unit OK will change.
#pragma once

#include <string>

#include "protocol/device_record.h"

namespace volm {

// How a title or a message names a unit: its name (device name and model)
// when it has one, else its MAC.
std::u16string unit_name_or_mac(const device_record& rec);
// How the message pane names a unit after a change: "PUMP-TW9 (MAC
// 001A2B3C4D01)", or "MAC 001A2B3C4D01" for a unit without a name.
std::u16string unit_name_and_mac(const device_record& rec);
std::u16string unit_mac_text(const std::u16string& mac_text);

// "Assign IP: 10.0.0.7, PUMP-TW9"; "Assign IP by MAC" for the assignment
// that starts from no unit.
std::u16string assign_ip_dialog_title(const device_record& rec, bool by_mac);
// "Serial configuration: 10.0.0.7, PUMP-TW9".
std::u16string serial_dialog_title(const device_record& rec);
// "Configure dev. info: 10.0.0.7, PUMP-TW9", or for the VQK6310 identity
// the title that says OK also resets the serial line to 9600 8N1.
std::u16string info_dialog_title(const device_record& rec, bool vqk6310);

}  // namespace volm
