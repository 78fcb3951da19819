#include "devconfig/dev_info_write.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "comm/com_eth.h"
#include "devconfig/http_blocks.h"
#include "devconfig/serial_ops.h"
#include "platform/result_codes.h"
#include "protocol/byte_order.h"
#include "support/useful.h"

namespace volm {
namespace {

using detail::get_le16;
using detail::put_le16;
using detail::put_le32;

constexpr std::uint8_t vqk6310_name[8] = {'V', 'Q', 'K', '6', '3', '1', '0', 0};
constexpr std::uint8_t vqk6310_model[MODEL_WIDTH] = {'T', 'W', '9', 0};
constexpr std::uint8_t vqk6310_baud_index = 3;  // 9600
constexpr std::size_t ip_ascii_bytes = 64;

void sleep_ms(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// True when block 0xE900 of the unit already carries this identity.
int identity_unchanged(const char16_t* host, const dev_info* info, std::uint16_t port,
                       bool* unchanged) {
  // A short block is refused: nothing may be logged in, restarted or
  // written on the strength of an answer that was cut off.
  std::uint8_t block[UNIT_INFO_SIZE] = {};
  const int result = block_get_whole(host, BLOCK_UNIT_INFO, block, sizeof block, port);
  if (result != RC_SUCCESS) return result;
  *unchanged = std::memcmp(block + unit_info_offset::ident, info->bytes, DEV_INFO_SIZE) == 0;
  return RC_SUCCESS;
}

int restart_unit(const char16_t* host, std::uint16_t port) {
  std::uint8_t command[RESTART_COMMAND_SIZE];
  restart_command_value(command);
  return block_post(host, BLOCK_RESTART, command, sizeof command, port);
}

// Waits for the restarting unit to accept connections again, within the
// window. Whether it came back does not stop the write: the login that
// follows tells. True when it did.
bool wait_for_unit(const char16_t* host, const dev_info_write_options& options) {
  sleep_ms(options.restart_pause_ms);
  const long double start = clock_ms();
  const auto window = static_cast<long double>(options.reconnect_window_ms);
  while (clock_ms() - start < window) {
    if (com_eth_probe(host, options.reconnect_port, options.reconnect_connect_ms) == 1) return true;
    sleep_ms(options.reconnect_period_ms);
  }
  return false;
}

// Notes a step that ran and passes its result on.
int noted(dev_info_steps* steps, const char* name, int result) {
  if (steps) steps->push_back({name, result});
  return result;
}

// A unit that has only just come back may refuse the first login while its
// web server finishes starting; it gets one more chance.
int login_after_restart(const char16_t* host, const dev_info_write_options& options) {
  if (block_login(host, BLOCK_USER, BLOCK_PASSWORD, options.http_port) == RC_SUCCESS) {
    return RC_SUCCESS;
  }
  sleep_ms(options.relogin_pause_ms);
  return block_login(host, BLOCK_USER, BLOCK_PASSWORD, options.http_port);
}

void put_text(dev_info* d, std::size_t offset, const std::uint8_t* text, std::size_t width) {
  std::memcpy(d->bytes + offset, text, width);
}

}  // namespace

void restart_command_value(std::uint8_t out[RESTART_COMMAND_SIZE]) {
  put_le32(out, RESTART_COMMAND_WORD_LOW);
  put_le32(out + 4, RESTART_COMMAND_WORD_HIGH);
}

int dev_info_write(const char16_t* host, const dev_info* info,
                   const dev_info_write_options& options, dev_info_steps* steps) {
  if (!host || !info) return RC_INVALID_HANDLE;
  bool unchanged = false;
  int result =
      noted(steps, "read_info", identity_unchanged(host, info, options.http_port, &unchanged));
  if (result != RC_SUCCESS || unchanged) return result;

  result = noted(steps, "login", block_login(host, BLOCK_USER, BLOCK_PASSWORD, options.http_port));
  if (result != RC_SUCCESS) return result;
  result = noted(steps, "restart", restart_unit(host, options.http_port));
  if (result != RC_SUCCESS) return result;

  if (wait_for_unit(host, options)) noted(steps, "unit_back", RC_SUCCESS);
  result = noted(steps, "login_again", login_after_restart(host, options));
  if (result != RC_SUCCESS) return result;

  result = noted(steps, "write_identity",
                 block_post(host, BLOCK_DEV_INFO, info->bytes, DEV_INFO_SIZE, options.http_port));
  if (result == RC_SUCCESS) noted(steps, "logout", block_logout(host, options.http_port));
  return result;
}

const char* dev_info_step_text(const char* name) {
  static constexpr struct {
    const char* name;
    const char* text;
  } texts[] = {{"read_info", "info block read"},
               {"login", "login"},
               {"restart", "restart"},
               {"unit_back", "unit answered again"},
               {"login_again", "second login"},
               {"write_identity", "identity write"},
               {"logout", "logout"},
               {"serial_follow_up", "serial settings write"}};
  for (const auto& t : texts) {
    if (name != nullptr && std::strcmp(name, t.name) == 0) return t.text;
  }
  return name != nullptr ? name : "";
}

const char* dev_info_access_name(dev_info_access access) {
  switch (access) {
    case dev_info_access::allowed:
      return "allowed";
    case dev_info_access::confirm_first:
      return "confirm_first";
    case dev_info_access::refused:
      return "refused";
  }
  return "allowed";
}

dev_info_access choose_dev_info_access(const dev_info* ident) {
  if (is_oem_ozu(ident) || is_mota7(ident) || is_plx4_ip(ident)) {
    return dev_info_access::confirm_first;
  }
  if (is_brask_kvelo(ident)) return dev_info_access::refused;
  return dev_info_access::allowed;
}

void compose_dev_info(const device_record& rec, dev_info_request* out) {
  if (!out) return;
  const std::uint8_t* info = unit_info_bytes(&rec.info);
  out->ident = rec.info.ident;
  out->follow_up = serial_settings{FOLLOW_UP_NONE, info[unit_info_offset::serial + 1],
                                   info[unit_info_offset::serial + 2], 0};
}

void compose_vqk6310(const device_record& rec, dev_info_request* out) {
  if (!out) return;
  const std::uint8_t* info = unit_info_bytes(&rec.info);
  dev_info& d = out->ident;
  d = rec.info.ident;
  put_text(&d, dev_info_offset::device_name, vqk6310_name, sizeof vqk6310_name);
  put_text(&d, dev_info_offset::model, vqk6310_model, sizeof vqk6310_model);
  put_text(&d, dev_info_offset::oem_name, vqk6310_name, sizeof vqk6310_name);
  const unsigned module_firmware = get_le16(info + unit_info_offset::module_firmware);
  put_le16(d.bytes + dev_info_offset::firmware,
           static_cast<std::uint16_t>(decimal_digits_as_hex(module_firmware)));
  put_le16(d.bytes + dev_info_offset::fw_year, get_le16(info + unit_info_offset::module_fw_year));
  d.bytes[dev_info_offset::fw_month] = info[unit_info_offset::module_fw_month];
  d.bytes[dev_info_offset::fw_day] = info[unit_info_offset::module_fw_day];
  std::memset(d.bytes + dev_info_offset::sdata, 0, SDATA_WIDTH);
  out->follow_up = serial_settings{FOLLOW_UP_SERIAL_WRITE, vqk6310_baud_index, 0, 0};
}

std::uint32_t decimal_digits_as_hex(unsigned value) {
  std::uint32_t result = 0;
  for (unsigned shift = 0; value != 0 && shift < 32; shift += 4, value /= 10) {
    result |= static_cast<std::uint32_t>(value % 10) << shift;
  }
  return result;
}

int dev_info_follow_up(const device_record& rec, const serial_settings& follow_up,
                       const dev_info_apply_options& options) {
  sleep_ms(options.serial_pause_ms);
  serial_settings serial = follow_up;
  serial.marker = SERIAL_MARKER_GENERIC;
  char ip[ip_ascii_bytes];
  unit_ip_ascii(rec, ip, sizeof ip);
  return serial_set_udp(ip, &serial, options.serial_port, options.serial_timeout_ms);
}

int dev_info_apply(const device_record& rec, const dev_info_request& request,
                   const dev_info_apply_options& options, dev_info_apply_result* out) {
  dev_info_apply_result r;
  r.write_result = dev_info_write(rec.ip_text, &request.ident, options.write, &r.steps);
  r.result = r.write_result;
  if (r.write_result == RC_SUCCESS && request.follow_up.marker == FOLLOW_UP_SERIAL_WRITE) {
    if (options.before_serial) options.before_serial();
    r.serial_attempted = true;
    r.serial_result = dev_info_follow_up(rec, request.follow_up, options);
    r.steps.push_back({"serial_follow_up", r.serial_result});
    r.result = r.serial_result;
  }
  if (out) *out = r;
  return r.result;
}

}  // namespace volm
