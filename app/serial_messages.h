// Every text the serial settings command shows, with the caption, icon and
// buttons of its box, looked up in the translation catalogue at the moment
// it is asked for (English built-in texts otherwise).
#pragma once

#include <string>

#include "app/assign_ip_messages.h"
#include "devconfig/serial_ops.h"
#include "protocol/device_record.h"

namespace volm {

// "Device is not online! Configuration is not possible." (Error).
shell_message device_not_online_message();

// The rate of a MOTU7 unit is set by one DIP switch (Warning). name_text is
// the unit's "device name-model"; the rate shown is baud_of_index(baud_index).
shell_message dip_switch_two_rate_message(const std::u16string& name_text, unsigned baud_index);
// The same for OEM OZU units, whose two DIP switches pick one of four rates.
shell_message dip_switch_four_rate_message(const std::u16string& name_text, unsigned baud_index);

// The same two texts for a unit whose rate could not be read: no rate is
// named, the reason is (the code's text), the DIP-switch table stays.
shell_message dip_switch_unread_message(const std::u16string& name_text, bool four_rates, int code);

// What is shown instead of the dialog for a unit whose rate cannot be
// changed here (a read on a DIP-switch or PLX4 path): the DIP-switch text of
// its family with the rate read (or that it could not be read), or the PLX4
// text.
shell_message fixed_rate_message(const device_record& rec, const serial_read_result& read);

// The read of a changeable unit failed: what failed, and that the dialog
// would show default values which OK then writes (Warning, OK and Cancel,
// Cancel the default). Only OK opens the dialog.
shell_message serial_read_failed_question(int code);
// Its first sentence: "The serial settings could not be read from the
// unit." and the code's text (Error); what the command line refuses with.
shell_message serial_read_failed_message(int code);
// The busy note while the settings are read.
std::u16string serial_read_busy_text();
// "Serial settings written." for the message pane.
std::u16string serial_written_text();

// "Pump PLX4100 has fixed baudrate 115200. No change is available!"
// (Message, no icon).
shell_message plx4_fixed_baud_message();

// "Combination of 7 databits and no parity is not allowed!" (Error). The
// text is always the built-in English one; only its caption is looked up.
shell_message seven_bits_no_parity_message();

// "Configuration of serial settings failed!", then one blank and the text of
// the result code when it has one (Error).
shell_message serial_failed_message(int code);

// The busy note while serial settings are written (its caption is
// busy_note_caption()).
std::u16string serial_busy_text();

}  // namespace volm
