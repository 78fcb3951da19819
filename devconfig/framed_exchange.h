// Device frames over a TCP connection to the unit's command port: IP
// settings for MOTA7 units (little-endian dev_frame) and PLX4 pumps
// (network-order net_frame), and the baud code of MOTA7 units. Every
// operation opens its own connection, sends an empty probe frame, accepts
// only a well-formed answer of the probe's command, then sends its one
// command frame, checks that answer the same way and closes the connection
// on every path.
//
// Results: 0, 6 for a null host or record, 1006 for any malformed or
// unexpected answer (a status word in the command field included: this
// channel does not map status words), and the communication interface's
// own errors (1229 no connection, 1460 answer short or late, ...) unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devconfig/serial_settings.h"
#include "protocol/device_record.h"

namespace volm {

inline constexpr std::size_t SET_IP_PAYLOAD_SIZE = 16;

int mota7_set_ip(const char16_t* host, std::uint16_t port, const ip_settings* s);
int plx4_set_ip(const char16_t* host, std::uint16_t port, const ip_settings* s);

// On success the record becomes marker 0, the index of the unit's code,
// line format 0 and zero 0; on failure it is left as it was.
int mota7_get_baud(const char16_t* host, std::uint16_t port, serial_settings* rec);
// Sends the code of the record's baud index (the other fields are not sent).
int mota7_set_baud(const char16_t* host, std::uint16_t port, const serial_settings* rec);

// Set-IP payloads; s must not be null.
// PLX4: c7 0f, dhcp, 0, ip, mask, gateway.
void plx4_set_ip_payload(const ip_settings* s, std::uint8_t out[SET_IP_PAYLOAD_SIZE]);
// MOTA7: dhcp, 0 0 0, ip, mask, gateway.
void mota7_set_ip_payload(const ip_settings* s, std::uint8_t out[SET_IP_PAYLOAD_SIZE]);

// MOTA7 baud codes: 0..3 are 115200, 230400, 460800, 921600 (indices 7..10);
// an unknown code reads as 230400.
unsigned mota7_baud_index_of_code(unsigned code);
// The code written for a baud index: 7, 9 and 10 have their own codes,
// every other index is sent as 230400 (code 1).
std::uint8_t mota7_code_of_baud_index(unsigned index);

// Whether `received` bytes from the unit are a whole, intact reply frame of
// the command (dev_frame when dev_framing, else net_frame). A net_frame's
// header is rewritten in place by its check.
bool framed_reply_accepted(bool dev_framing, std::uint8_t* reply, std::uint32_t received,
                           std::uint16_t command);

}  // namespace volm
