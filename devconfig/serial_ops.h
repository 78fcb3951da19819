// Reading and writing a unit's serial settings record over whichever channel
// its family speaks: generic units by UDP datagram with the HTTP blocks as
// the fallback when the datagram goes unanswered, MOTA7 units by framed TCP,
// the DIP-switch families by the text dialogue (read only), PLX4 pumps not at
// all (their rate is fixed). The family decision lives here only, so the
// desktop shell and the command line take the same path for a unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devconfig/serial_settings.h"
#include "protocol/dev_frame.h"
#include "protocol/dev_transact.h"
#include "protocol/device_record.h"

namespace volm {

// The unit's answer to DEV_CMD_GET_SERIAL: the record, then 8 bytes of the
// unit's own that a write must hand back untouched.
inline constexpr std::size_t SERIAL_REPLY_SIZE = 12;

// Range markers of the record: which rates the dialog offers.
inline constexpr std::uint8_t SERIAL_MARKER_GENERIC = 0;
inline constexpr std::uint8_t SERIAL_MARKER_TEXT_DIALOGUE = 1;
inline constexpr std::uint8_t SERIAL_MARKER_MOTA7 = 2;

// What a read starts from and shows when nothing better was read:
// 115200 baud, 8 data bits, no parity, 1 stop bit.
inline constexpr serial_settings SERIAL_PRESET = {SERIAL_MARKER_GENERIC, 7, 0, 0};

// Record <-> the 4 wire bytes (marker, index, format, zero).
void serial_settings_to_bytes(const serial_settings* s, std::uint8_t out[SERIAL_SETTINGS_SIZE]);
void serial_settings_from_bytes(const std::uint8_t in[SERIAL_SETTINGS_SIZE], serial_settings* s);

// --- One channel each ----------------------------------------------------------
// The port and time-out parameters exist for tests and the simulator; the
// defaults are the units' real ones.

// DEV_CMD_GET_SERIAL; on success the first 4 answer bytes become the record
// (a shorter answer reads as zero bytes), otherwise the record is left alone.
// Results: 0, 6 for a null argument, otherwise dev_transact's code (1460 no
// answer, 111 an answer longer than 12 bytes, a mapped unit status, ...).
int serial_get_udp(const char* ip, serial_settings* rec, std::uint16_t port = PORT_DEVICE_DISCOVERY,
                   int timeout_ms = DEV_TRANSACT_TIMEOUT_MS);

// Reads the unit's 12 bytes, replaces the first 4 with the record and sends
// all 12 back with DEV_CMD_SET_SERIAL, so that the unit's own 8 bytes survive
// the write. A failed read is returned at once and nothing is written.
// Results: 6 for a null argument, else the code of the failed read or of
// the write.
int serial_set_udp(const char* ip, const serial_settings* rec,
                   std::uint16_t port = PORT_DEVICE_DISCOVERY,
                   int timeout_ms = DEV_TRANSACT_TIMEOUT_MS);

// Block 0xE812, no login. On success the bytes the unit sent (at most 4)
// replace the start of the record. Results: 0, 6 for a null argument, or
// block_get's code.
int serial_get_http(const char16_t* host, serial_settings* rec,
                    std::uint16_t port = PORT_DEVICE_HTTP);

// Login, the 4 bytes posted to block 0xE813, and a logout when the post
// succeeded (its result ignored). A failed login is returned at once; a
// failed post leaves the unit logged in. Results: 6 for a null argument, the
// login's code when it failed, else the post's code.
int serial_set_http(const char16_t* host, const serial_settings* rec,
                    std::uint16_t port = PORT_DEVICE_HTTP);

// --- By family -------------------------------------------------------------------

// How a unit's serial settings are handled, in the order the families are
// tested: MOTU7 (DIP switch, two rates), OEM OZU (DIP switch, four rates),
// MOTA7 (framed TCP), PLX4 pumps with IP support (fixed 115200), and
// every other unit (UDP, HTTP when UDP goes unanswered).
enum class serial_path { generic, dip_two_rate, dip_four_rate, mota7, plx4_fixed };

// "generic", "dip_two_rate", "dip_four_rate", "mota7", "plx4_fixed".
const char* serial_path_name(serial_path path);

serial_path choose_serial_path(const dev_info* ident);

// Whether the program may change the settings of units on this path: the
// DIP-switch families and the PLX4 pumps are shown, never written.
bool serial_path_changeable(serial_path path);

// Where a unit's channels are reached; the real ports and time-out by
// default.
struct serial_channels {
  std::uint16_t udp_port = PORT_DEVICE_DISCOVERY;
  std::uint16_t http_port = PORT_DEVICE_HTTP;
  std::uint16_t command_port = PORT_DEVICE_COMMAND;
  int udp_timeout_ms = DEV_TRANSACT_TIMEOUT_MS;
};

struct serial_read_result {
  // The read's own code: the shell shows the record whatever it is (the
  // preset when the read changed nothing). 0 for a PLX4 pump, which is not
  // asked at all.
  int result = 0;
  serial_settings record = SERIAL_PRESET;
  serial_path path = serial_path::generic;
  bool via_http = false;  // a generic unit that was read through block 0xE812
};

// Reads the unit addressed by rec.ip_text: starts from SERIAL_PRESET, takes
// the path of its family and sets the marker to match (1 for the DIP-switch
// families, 2 for MOTA7, 0 otherwise). A generic unit that does not answer
// the datagram (1460) is read over HTTP; any other UDP error leaves the
// preset. Returns out->result; 6 when out is null.
int serial_read_for_unit(const device_record& rec, serial_read_result* out,
                         const serial_channels& channels = {});

// Writes the record to the unit with its marker cleared: MOTA7 units by
// mota7_set_baud, every other unit by serial_set_udp and, only when that goes
// unanswered (1460), by serial_set_http. Callers check
// serial_path_changeable first; this function does not refuse read-only
// families. *via_http (when given) tells whether the HTTP write was made.
// Returns the code of the last attempt; 6 when s is null.
int serial_write_for_unit(const device_record& rec, const serial_settings* s,
                          const serial_channels& channels = {}, bool* via_http = nullptr);

// rec.ip_text as the 8-bit text the UDP calls take (an address is plain
// ASCII); out must hold at least 64 bytes.
void unit_ip_ascii(const device_record& rec, char* out, std::size_t size);

}  // namespace volm
