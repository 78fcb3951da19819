// The line-oriented text dialogue of the OEM-tagged units on their TCP
// command port: giving a unit its IP settings ("#NSwO...") and reading the
// code of its serial rate ("#BSr"). Each operation opens its own
// connection, checks that the unit speaks the dialogue ("#DTr" answered by
// a line beginning "DTr"), issues one command, checks the answer's prefix
// and closes the connection on every path.
//
// Results: 0, 6 for a null host or record, 1006 when the unit does not
// speak the dialogue, 4317 when it refuses the command, 14 when the receive
// buffer cannot be had, and the communication interface's own errors (1229
// no connection, 1460 no answer in time, ...) unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "devconfig/serial_settings.h"
#include "protocol/device_record.h"

namespace volm {

// Writes the dhcp flag, address, mask and gateway of `s` with "#NSwO".
int ozu_set_ip(const char16_t* host, std::uint16_t port, const ip_settings* s);

// Reads the unit's baud code. On success the record becomes marker 0, the
// index of the code (the preset index stays for an unknown code), line
// format 0 and zero 0; on failure it is left as it was.
int ozu_read_baud(const char16_t* host, std::uint16_t port, serial_settings* rec);

// The network-settings command line, line feed included:
// "#NSwO" dhcp "I" ip "M" mask "G" gateway, every byte as two upper-case
// hexadecimal digits. s must not be null.
std::string ozu_network_line(const ip_settings* s);

// Baud index of a "#BSr" code: 0..3 give 57600, 115200, 230400, 460800
// (indices 6..9); any other code keeps the preset.
unsigned ozu_baud_index_of_code(unsigned code, unsigned preset);

// Judges the `received` bytes of one answer in rx (which has a spare byte
// behind them): 0 with rx holding the line without its line feed, or 1460
// with rx empty when no line feed ends them (a full buffer is no answer).
int ozu_answer_line(char* rx, std::uint32_t received, int eol);

// The hexadecimal digit of a "#BSr" answer's rest, after leading spaces;
// anything else reads as 0.
unsigned ozu_baud_code_of(const char* rest);

}  // namespace volm
