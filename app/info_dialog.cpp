#include "app/info_dialog.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "protocol/byte_order.h"

namespace volm {
namespace {

namespace io = dev_info_offset;

// One text field of the block: where it lives and its form member.
struct text_field {
  std::size_t offset;
  std::size_t width;
  std::string info_form::*member;
};

constexpr text_field text_fields[] = {
    {io::device_name, DEVICE_NAME_WIDTH, &info_form::device_name},
    {io::model, MODEL_WIDTH, &info_form::model},
    {io::oem_name, OEM_NAME_WIDTH, &info_form::oem_name},
    {io::serial_number, SERIAL_NUMBER_WIDTH, &info_form::serial_number},
    {io::sdata, SDATA_WIDTH, &info_form::sdata},
};

// The bytes of a field up to its first zero; a full field has none.
std::string field_text(const dev_info& block, const text_field& field) {
  const char* start = reinterpret_cast<const char*>(block.bytes + field.offset);
  return std::string(start, strnlen(start, field.width));
}

void put_field_text(dev_info& block, const text_field& field, const std::string& text) {
  std::memcpy(block.bytes + field.offset, text.data(), utf8_fit(text, field.width));
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length a lead byte announces; 1 for ASCII and for bytes that lead
// nothing.
std::size_t sequence_length(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits from the start of part, up to the first non-digit; the
// value wraps like the unsigned store it ends in.
unsigned leading_number(std::string_view part) {
  unsigned value = 0;
  for (char c : part) {
    if (!is_digit(c)) break;
    value = value * 10u + static_cast<unsigned>(c - '0');
  }
  return value;
}

}  // namespace

std::size_t utf8_fit(const std::string& text, std::size_t width) {
  const std::string_view t(text.c_str());
  if (t.size() <= width) return t.size();
  // Walk back from the cut to the start of the character it falls into.
  std::size_t start = width;
  while (start > 0 && width - start < 3 && is_continuation(static_cast<unsigned char>(t[start]))) {
    --start;
  }
  if (start == width || is_continuation(static_cast<unsigned char>(t[start]))) return width;
  // The character at start crosses the cut when its sequence reaches past it.
  const std::size_t length = sequence_length(static_cast<unsigned char>(t[start]));
  return start + length > width ? start : width;
}

std::string firmware_text(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

std::uint16_t firmware_from_text(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && text[i] == '+') ++i;
  unsigned value = 0;
  for (; i < text.size() && hex_digit(text[i]) >= 0; ++i) {
    value = value * 16u + static_cast<unsigned>(hex_digit(text[i]));
    if (value > FIRMWARE_MAX) return static_cast<std::uint16_t>(FIRMWARE_MAX);
  }
  return static_cast<std::uint16_t>(value);
}

std::string firmware_date_text(const firmware_date& date) {
  char text[48];
  std::snprintf(text, sizeof text, "%02u.%02u.%04u", date.day, date.month, date.year);
  return text;
}

firmware_date parse_firmware_date(const std::string& text) {
  firmware_date date;
  const std::string_view t(text);
  date.day = leading_number(t);
  const std::size_t first_dot = t.find('.');
  if (first_dot == std::string_view::npos) return date;
  date.month = leading_number(t.substr(first_dot + 1));
  const std::size_t second_dot = t.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos) return date;
  date.year = leading_number(t.substr(second_dot + 1));
  return date;
}

info_form info_form_load(const dev_info& block) {
  info_form form;
  for (const text_field& field : text_fields) form.*field.member = field_text(block, field);
  form.firmware = firmware_text(detail::get_le16(block.bytes + io::firmware));
  firmware_date date;
  date.day = block.bytes[io::fw_day];
  date.month = block.bytes[io::fw_month];
  date.year = detail::get_le16(block.bytes + io::fw_year);
  form.firmware_date = firmware_date_text(date);
  return form;
}

dev_info info_form_store(const info_form& form) {
  dev_info block{};
  for (const text_field& field : text_fields) put_field_text(block, field, form.*field.member);
  detail::put_le16(block.bytes + io::firmware, firmware_from_text(form.firmware));
  const firmware_date date = parse_firmware_date(form.firmware_date);
  detail::put_le16(block.bytes + io::fw_year, static_cast<std::uint16_t>(date.year & 0xFFFF));
  block.bytes[io::fw_month] = static_cast<std::uint8_t>(date.month & 0xFF);
  block.bytes[io::fw_day] = static_cast<std::uint8_t>(date.day & 0xFF);
  return block;
}

}  // namespace volm
