/*
 * Turns a unit's search reply into a device_record. It copies the 192-byte info block, fills in a
 * current address when none is reported, and renders the IP, MAC, name and label texts as wide
 * text. Helpers append into fixed wide buffers at a running position: they cut text that does not
 * fit and always leave a terminator. The file also holds the list traits that copy, free and order
 * records, the fixed 24-byte packing of ip_settings, and the family tests on identity bytes.
 */
#include "protocol/device_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "protocol/byte_order.h"
#include "support/textconv.h"

namespace volm {
namespace {

namespace uo = unit_info_offset;
namespace io = dev_info_offset;

// Converts a NUL-padded UTF-8 field of the given width (not necessarily
// terminated when full) into wide text.
void field_to_wide(const std::uint8_t* field, std::size_t width, char16_t* out,
                   std::size_t capacity) {
  // The buffer is zeroed, so copying at most width bytes (16 at most here) still leaves terminated
  // text.
  char text[32] = {};
  // Stops at the first NUL or at width, so a full field without a NUL gives width characters.
  std::size_t n = strnlen(reinterpret_cast<const char*>(field), width);
  std::memcpy(text, field, n);
  out[0] = 0;
  // An empty field skips conversion and stays an empty text.
  if (n > 0) utf8_to_wide(text, out, capacity);
}

// Appends a wide text at *pos, keeping the terminator inside the capacity.
void append_wide(char16_t* out, std::size_t capacity, std::size_t* pos, const char16_t* text) {
  while (*text && *pos + 1 < capacity) out[(*pos)++] = *text++;
  // Text that does not fit is cut. With capacity 4 and pos 0, "abcdef" writes "abc" and puts the
  // terminator at index 3.
  out[*pos] = 0;
}

void append_ascii(char16_t* out, std::size_t capacity, std::size_t* pos, const char* text) {
  while (*text && *pos + 1 < capacity) out[(*pos)++] = static_cast<unsigned char>(*text++);
  // Each byte becomes one char16_t of the same value.
  out[*pos] = 0;
}

// "<first>-<model>" into out.
void join_with_model(const dev_info* d, std::size_t first_offset, std::size_t first_width,
                     char16_t* out, std::size_t capacity, std::size_t* pos) {
  char16_t first[NAME_TEXT_CHARS];
  char16_t model[NAME_TEXT_CHARS];
  field_to_wide(d->bytes + first_offset, first_width, first, NAME_TEXT_CHARS);
  field_to_wide(d->bytes + io::model, MODEL_WIDTH, model, NAME_TEXT_CHARS);
  append_wide(out, capacity, pos, first);
  append_ascii(out, capacity, pos, "-");
  append_wide(out, capacity, pos, model);
}

void build_label_texts(device_record* rec) {
  const dev_info* d = unit_ident(&rec->info);
  char16_t* out = rec->label_texts;
  // One slot is held back for the second NUL that closes the list.
  const std::size_t cap = LABEL_TEXTS_CHARS - 1;  // room for the closing empty text
  std::size_t pos = 0;
  join_with_model(d, io::oem_name, OEM_NAME_WIDTH, out, cap, &pos);
  // Stepping past the terminator keeps it as the separator, giving
  // "oem-model\0n/a\0firmware\0serial\0".
  ++pos;
  append_ascii(out, cap, &pos, "n/a");
  ++pos;
  char firmware[16];
  std::snprintf(firmware, sizeof firmware, "%d", static_cast<int>(dev_info_firmware(d)));
  append_ascii(out, cap, &pos, firmware);
  ++pos;
  char16_t serial[SERIAL_NUMBER_WIDTH * 2 + 1];
  // sizeof serial / 2 is its count of char16_t elements, 17.
  field_to_wide(d->bytes + io::serial_number, SERIAL_NUMBER_WIDTH, serial, sizeof serial / 2);
  append_wide(out, cap, &pos, serial);
  // Writes the empty text that ends the list, right after the last terminator.
  out[pos + 1] = 0;
}

void complete_current_address(unit_info* info) {
  std::uint8_t* b = unit_info_bytes(info);
  static const std::uint8_t zero[4] = {};
  // A nonzero current IP is kept as reported; substitution happens only when all four bytes are
  // zero.
  if (std::memcmp(b + uo::cur_ip, zero, 4) != 0) return;
  if (b[uo::dhcp] != 0) {
    // What a unit that asked for an address and got none falls back to.
    static const std::uint8_t fallback_ip[4] = {192, 168, 91, 60};
    static const std::uint8_t fallback_mask[4] = {255, 255, 255, 0};
    b[uo::cur_dhcp] = 1;
    std::memcpy(b + uo::cur_ip, fallback_ip, 4);
    std::memcpy(b + uo::cur_mask, fallback_mask, 4);
    std::memset(b + uo::cur_gateway, 0, 4);
  } else {
    b[uo::cur_dhcp] = 0;
    // Without DHCP, the configured address, mask and gateway become the current ones.
    std::memcpy(b + uo::cur_ip, b + uo::cfg_ip, 4);
    std::memcpy(b + uo::cur_mask, b + uo::cfg_mask, 4);
    std::memcpy(b + uo::cur_gateway, b + uo::cfg_gateway, 4);
  }
}

bool name_starts_with(const dev_info* d, const char* prefix) {
  // Only strlen(prefix) bytes are compared, so "PLX4" matches any name that begins with it, and no
  // terminator is needed.
  return d && std::memcmp(d->bytes + io::device_name, prefix, std::strlen(prefix)) == 0;
}

// Character-by-character comparison of two wide texts.
int compare_wide(const char16_t* a, const char16_t* b) {
  while (*a && *a == *b) ++a, ++b;
  // Gives -1, 0 or 1. A text that is a prefix of the other sorts first, because its terminator 0
  // is smaller.
  return (*a > *b) - (*a < *b);
}

}  // namespace

unsigned dev_info_firmware(const dev_info* d) { return detail::get_le16(d->bytes + io::firmware); }

void device_record_from_reply(device_record* rec, const std::uint8_t* payload,
                              const char* source_addr, const char* local_addr) {
  // Zeroing first leaves status at STATUS_NOT_EVALUATED and every text empty. The payload must
  // hold at least 192 bytes.
  std::memset(rec, 0, sizeof *rec);
  std::memcpy(unit_info_bytes(&rec->info), payload, UNIT_INFO_SIZE);
  complete_current_address(&rec->info);
  rec->kind = DEVICE_KIND;
  rec->found = 1;

  std::size_t pos = 0;
  // A capacity of 64 keeps at most 63 characters of the dotted source address.
  append_ascii(rec->ip_text, 64, &pos, source_addr ? source_addr : "");
  const std::uint8_t* mac = unit_info_bytes(&rec->info) + uo::mac;
  char mac_text[13];
  // Twelve uppercase hex digits with no separators.
  std::snprintf(mac_text, sizeof mac_text, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2],
                mac[3], mac[4], mac[5]);
  pos = 0;
  append_ascii(rec->mac_text, MAC_TEXT_CHARS, &pos, mac_text);
  std::snprintf(rec->local_addr, LOCAL_ADDR_CHARS, "%s", local_addr ? local_addr : "");

  pos = 0;
  join_with_model(unit_ident(&rec->info), io::device_name, DEVICE_NAME_WIDTH, rec->name_text,
                  NAME_TEXT_CHARS, &pos);
  build_label_texts(rec);
}

int device_record_traits(void** slot, int op, void* arg) {
  // A null slot and any unknown op are reported as 1.
  if (!slot) return 1;
  switch (op) {
    case ELEM_COPY: {
      *slot = nullptr;
      // Copying null leaves an empty slot and still counts as success; 0 means the allocation
      // failed.
      if (!arg) return 1;
      void* copy = std::malloc(sizeof(device_record));
      if (!copy) return 0;
      std::memcpy(copy, arg, sizeof(device_record));
      *slot = copy;
      return 1;
    }
    case ELEM_FREE:
      std::free(*slot);
      *slot = nullptr;
      return 1;
    case ELEM_COMPARE: {
      auto* a = static_cast<const device_record*>(*slot);
      auto* b = static_cast<const device_record*>(arg);
      // A missing record compares equal to anything.
      if (!a || !b) return 0;
      if (a->kind != b->kind) return a->kind < b->kind ? -1 : 1;
      // Records of any other kind compare equal among themselves.
      if (a->kind != DEVICE_KIND) return 0;
      return compare_wide(a->ip_text, b->ip_text);
    }
    default:
      return 1;
  }
}

void ip_settings_to_bytes(const ip_settings* s, std::uint8_t out[IP_SETTINGS_SIZE]) {
  // Zeroing keeps bytes 1 to 3 zero, as the wire form needs.
  std::memset(out, 0, IP_SETTINGS_SIZE);
  out[0] = s->dhcp;
  std::memcpy(out + 4, s->ip, 4);
  std::memcpy(out + 8, s->mask, 4);
  std::memcpy(out + 12, s->gateway, 4);
  std::memcpy(out + 16, s->mac, 6);
  std::memcpy(out + 22, s->mac_tail, 2);
}

void ip_settings_from_bytes(const std::uint8_t in[IP_SETTINGS_SIZE], ip_settings* s) {
  s->dhcp = in[0];
  std::memcpy(s->ip, in + 4, 4);
  std::memcpy(s->mask, in + 8, 4);
  std::memcpy(s->gateway, in + 12, 4);
  std::memcpy(s->mac, in + 16, 6);
  std::memcpy(s->mac_tail, in + 22, 2);
}

bool is_oem_ozu(const dev_info* d) {
  // The four compared bytes include the NUL, so a longer text that starts with OZU does not match.
  return d && std::memcmp(d->bytes + io::sdata, "OZU\0", 4) == 0;
}
bool is_mota7(const dev_info* d) { return name_starts_with(d, "MOTA7"); }
bool is_motu7(const dev_info* d) { return name_starts_with(d, "MOTU7"); }
bool is_plx4_ip(const dev_info* d) {
  // Firmware 600 and above passes and 599 fails; is_plx4_current needs 637 and above.
  return name_starts_with(d, "PLX4") && dev_info_firmware(d) > 599;
}
bool is_plx4_current(const dev_info* d) {
  return name_starts_with(d, "PLX4") && dev_info_firmware(d) > 636;
}
bool is_brask_kvelo(const dev_info* d) { return name_starts_with(d, "BRASK-KVELO"); }

}  // namespace volm
