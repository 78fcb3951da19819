#include "devconfig/serial_ops.h"

#include <cstring>

#include "devconfig/framed_exchange.h"
#include "devconfig/http_blocks.h"
#include "devconfig/text_dialogue.h"
#include "platform/result_codes.h"
#include "support/textconv.h"

namespace volm {
namespace {

// Room for any dotted address text and then some.
constexpr std::size_t ip_ascii_bytes = 64;

void set_marker(serial_settings* s, std::uint8_t marker) { s->marker = marker; }

// Reads the 12-byte answer to DEV_CMD_GET_SERIAL into a zero-filled buffer,
// so that a unit answering with fewer bytes gets zeros back in the rest.
int read_serial_reply(const char* ip, std::uint16_t port, int timeout_ms,
                      std::uint8_t (&reply)[SERIAL_REPLY_SIZE]) {
  std::memset(reply, 0, sizeof reply);
  return dev_transact(ip, port, DEV_CMD_GET_SERIAL, nullptr, 0, reply, sizeof reply, nullptr,
                      timeout_ms);
}

void read_dip_switch_unit(const device_record& rec, const serial_channels& channels,
                          serial_read_result* out) {
  // The rate is whatever the DIP switches say; a failed read shows the
  // preset rate rather than an error, so the code is only passed on.
  out->result = ozu_read_baud(rec.ip_text, channels.command_port, &out->record);
  set_marker(&out->record, SERIAL_MARKER_TEXT_DIALOGUE);
}

void read_mota7_unit(const device_record& rec, const serial_channels& channels,
                     serial_read_result* out) {
  out->result = mota7_get_baud(rec.ip_text, channels.command_port, &out->record);
  set_marker(&out->record, SERIAL_MARKER_MOTA7);
}

void read_generic_unit(const device_record& rec, const serial_channels& channels,
                       serial_read_result* out) {
  char ip[ip_ascii_bytes];
  unit_ip_ascii(rec, ip, sizeof ip);
  out->result = serial_get_udp(ip, &out->record, channels.udp_port, channels.udp_timeout_ms);
  // Only silence means "this unit does not speak the datagram"; a unit that
  // answered with an error would answer HTTP no better.
  if (out->result == RC_TIMEOUT) {
    out->via_http = true;
    out->result = serial_get_http(rec.ip_text, &out->record, channels.http_port);
  }
  set_marker(&out->record, SERIAL_MARKER_GENERIC);
}

}  // namespace

void serial_settings_to_bytes(const serial_settings* s, std::uint8_t out[SERIAL_SETTINGS_SIZE]) {
  out[0] = s->marker;
  out[1] = s->baud_index;
  out[2] = s->line_format;
  out[3] = s->zero;
}

void serial_settings_from_bytes(const std::uint8_t in[SERIAL_SETTINGS_SIZE], serial_settings* s) {
  s->marker = in[0];
  s->baud_index = in[1];
  s->line_format = in[2];
  s->zero = in[3];
}

int serial_get_udp(const char* ip, serial_settings* rec, std::uint16_t port, int timeout_ms) {
  if (!ip || !rec) return RC_INVALID_HANDLE;
  std::uint8_t reply[SERIAL_REPLY_SIZE];
  const int result = read_serial_reply(ip, port, timeout_ms, reply);
  if (result == RC_SUCCESS) serial_settings_from_bytes(reply, rec);
  return result;
}

int serial_set_udp(const char* ip, const serial_settings* rec, std::uint16_t port, int timeout_ms) {
  if (!ip || !rec) return RC_INVALID_HANDLE;
  std::uint8_t request[SERIAL_REPLY_SIZE];
  const int read = read_serial_reply(ip, port, timeout_ms, request);
  if (read != RC_SUCCESS) return read;
  serial_settings_to_bytes(rec, request);
  return dev_transact(ip, port, DEV_CMD_SET_SERIAL, request, sizeof request, nullptr, 0, nullptr,
                      timeout_ms);
}

int serial_get_http(const char16_t* host, serial_settings* rec, std::uint16_t port) {
  if (!host || !rec) return RC_INVALID_HANDLE;
  // All 4 bytes or nothing: a cut-off answer leaves the record as it was.
  std::uint8_t bytes[SERIAL_SETTINGS_SIZE];
  serial_settings_to_bytes(rec, bytes);
  const int result = block_get_whole(host, BLOCK_SERIAL_GET, bytes, sizeof bytes, port);
  if (result == RC_SUCCESS) serial_settings_from_bytes(bytes, rec);
  return result;
}

int serial_set_http(const char16_t* host, const serial_settings* rec, std::uint16_t port) {
  if (!host || !rec) return RC_INVALID_HANDLE;
  const int login = block_login(host, BLOCK_USER, BLOCK_PASSWORD, port);
  if (login != RC_SUCCESS) return login;
  std::uint8_t bytes[SERIAL_SETTINGS_SIZE];
  serial_settings_to_bytes(rec, bytes);
  const int posted = block_post(host, BLOCK_SERIAL_SET, bytes, sizeof bytes, port);
  // The unit keeps our session when the post failed: there is nothing to
  // tidy that a later login would not replace anyway.
  if (posted == RC_SUCCESS) block_logout(host, port);
  return posted;
}

const char* serial_path_name(serial_path path) {
  switch (path) {
    case serial_path::generic:
      return "generic";
    case serial_path::dip_two_rate:
      return "dip_two_rate";
    case serial_path::dip_four_rate:
      return "dip_four_rate";
    case serial_path::mota7:
      return "mota7";
    case serial_path::plx4_fixed:
      return "plx4_fixed";
  }
  return "generic";
}

serial_path choose_serial_path(const dev_info* ident) {
  // A unit that passes several tests takes the first path in this order.
  if (is_motu7(ident)) return serial_path::dip_two_rate;
  if (is_oem_ozu(ident)) return serial_path::dip_four_rate;
  if (is_mota7(ident)) return serial_path::mota7;
  if (is_plx4_ip(ident)) return serial_path::plx4_fixed;
  return serial_path::generic;
}

bool serial_path_changeable(serial_path path) {
  return path == serial_path::generic || path == serial_path::mota7;
}

int serial_read_for_unit(const device_record& rec, serial_read_result* out,
                         const serial_channels& channels) {
  if (!out) return RC_INVALID_HANDLE;
  *out = serial_read_result{};
  out->path = choose_serial_path(unit_ident(&rec.info));
  switch (out->path) {
    case serial_path::dip_two_rate:
    case serial_path::dip_four_rate:
      read_dip_switch_unit(rec, channels, out);
      break;
    case serial_path::mota7:
      read_mota7_unit(rec, channels, out);
      break;
    case serial_path::plx4_fixed:
      break;  // fixed at 115200: nothing to ask
    case serial_path::generic:
      read_generic_unit(rec, channels, out);
      break;
  }
  return out->result;
}

int serial_write_for_unit(const device_record& rec, const serial_settings* s,
                          const serial_channels& channels, bool* via_http) {
  if (via_http) *via_http = false;
  if (!s) return RC_INVALID_HANDLE;
  // The marker only steers the dialog; units are always sent 0 there.
  serial_settings record = *s;
  set_marker(&record, SERIAL_MARKER_GENERIC);
  if (is_mota7(unit_ident(&rec.info))) {
    return mota7_set_baud(rec.ip_text, channels.command_port, &record);
  }
  char ip[ip_ascii_bytes];
  unit_ip_ascii(rec, ip, sizeof ip);
  const int result = serial_set_udp(ip, &record, channels.udp_port, channels.udp_timeout_ms);
  if (result != RC_TIMEOUT) return result;
  if (via_http) *via_http = true;
  return serial_set_http(rec.ip_text, &record, channels.http_port);
}

void unit_ip_ascii(const device_record& rec, char* out, std::size_t size) {
  if (!out || size == 0) return;
  // Zero-filled first: a text that does not convert stays empty, which no
  // address parser accepts.
  std::memset(out, 0, size);
  wide_to_utf8(rec.ip_text, out, size);
}

}  // namespace volm
