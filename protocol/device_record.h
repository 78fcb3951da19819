// What a unit tells about itself in a search reply (the 192-byte unit info
// block with its 64-byte identity), the record the search keeps of each unit,
// the IP settings every assignment path consumes, and the family tests that
// pick each unit's configuration path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/shared_list.h"

namespace volm {

// Offsets inside the unit info block; numbers little-endian, addresses as
// four bytes in dotted order, texts NUL-padded UTF-8.
namespace unit_info_offset {
inline constexpr std::size_t family = 0;  // 8 bytes
inline constexpr std::size_t module_firmware = 8;
inline constexpr std::size_t module_fw_year = 10;
inline constexpr std::size_t module_fw_month = 12;
inline constexpr std::size_t module_fw_day = 13;
inline constexpr std::size_t busy_a = 49;
inline constexpr std::size_t busy_b = 50;
inline constexpr std::size_t dhcp = 57;
inline constexpr std::size_t cfg_ip = 60;
inline constexpr std::size_t cfg_mask = 64;
inline constexpr std::size_t cfg_gateway = 68;
inline constexpr std::size_t mac = 72;       // 6 bytes
inline constexpr std::size_t mac_tail = 78;  // the 2 bytes after the MAC
inline constexpr std::size_t serial = 92;    // 4 bytes
inline constexpr std::size_t ident = 96;     // 64 bytes
inline constexpr std::size_t cur_dhcp = 160;
inline constexpr std::size_t cur_ip = 164;
inline constexpr std::size_t cur_mask = 168;
inline constexpr std::size_t cur_gateway = 172;
}  // namespace unit_info_offset

// Offsets inside the identity block.
namespace dev_info_offset {
inline constexpr std::size_t device_name = 0;     // 16 bytes
inline constexpr std::size_t model = 16;          // 4 bytes
inline constexpr std::size_t oem_name = 20;       // 16 bytes
inline constexpr std::size_t serial_number = 36;  // 8 bytes
inline constexpr std::size_t firmware = 44;
inline constexpr std::size_t fw_year = 46;
inline constexpr std::size_t fw_month = 48;
inline constexpr std::size_t fw_day = 49;
inline constexpr std::size_t sdata = 52;  // 12 bytes
}  // namespace dev_info_offset

inline constexpr std::size_t UNIT_INFO_SIZE = 192;
inline constexpr std::size_t DEV_INFO_SIZE = 64;
inline constexpr std::size_t DEVICE_NAME_WIDTH = 16;
inline constexpr std::size_t MODEL_WIDTH = 4;
inline constexpr std::size_t OEM_NAME_WIDTH = 16;
inline constexpr std::size_t SERIAL_NUMBER_WIDTH = 8;
inline constexpr std::size_t SDATA_WIDTH = 12;

// The identity block exactly as on the wire.
struct dev_info {
  std::uint8_t bytes[DEV_INFO_SIZE];
};

// The unit info block exactly as on the wire; bytes we do not interpret are
// carried along unchanged.
struct unit_info {
  std::uint8_t head[unit_info_offset::ident];
  dev_info ident;
  std::uint8_t tail[UNIT_INFO_SIZE - unit_info_offset::ident - DEV_INFO_SIZE];
};
static_assert(sizeof(unit_info) == UNIT_INFO_SIZE);

// The block as bytes, for reading fields at their offsets.
inline std::uint8_t* unit_info_bytes(unit_info* info) {
  return reinterpret_cast<std::uint8_t*>(info);
}
inline const std::uint8_t* unit_info_bytes(const unit_info* info) {
  return reinterpret_cast<const std::uint8_t*>(info);
}

// The identity inside a unit info block (a view, not a copy).
inline const dev_info* unit_ident(const unit_info* info) { return &info->ident; }

inline constexpr int DEVICE_KIND = 1;

inline constexpr int STATUS_NOT_EVALUATED = 0;
inline constexpr int STATUS_ONLINE = 1;
inline constexpr int STATUS_IN_USE = 2;
inline constexpr int STATUS_UNREACHABLE = 3;

inline constexpr std::size_t IP_TEXT_CHARS = 128;
inline constexpr std::size_t MAC_TEXT_CHARS = 100;
inline constexpr std::size_t LABEL_TEXTS_CHARS = 120;
inline constexpr std::size_t NAME_TEXT_CHARS = 120;
inline constexpr std::size_t LOCAL_ADDR_CHARS = 64;

// One unit found by a search: the element of the device list. A fixed-size
// record, so the list copies it whole.
struct device_record {
  std::int32_t kind;
  std::int32_t found;  // 1 for a record made from a search reply
  char16_t ip_text[IP_TEXT_CHARS];
  char16_t mac_text[MAC_TEXT_CHARS];
  // oem_name "-" model, "n/a", firmware in decimal, serial_number; closed by
  // an empty text.
  char16_t label_texts[LABEL_TEXTS_CHARS];
  char16_t name_text[NAME_TEXT_CHARS];  // device_name "-" model
  std::int32_t status;                  // STATUS_*
  char local_addr[LOCAL_ADDR_CHARS];    // the local address the reply came in on
  unit_info info;
};

// Builds the record of a unit from the first 192 bytes of its search reply
// payload, the reply's source address (dotted text) and the local address
// it arrived on. When the unit reports no current address the configured
// one stands in (or the unit's automatic-address default when it uses DHCP).
void device_record_from_reply(device_record* rec, const std::uint8_t* payload,
                              const char* source_addr, const char* local_addr);

// List traits of device records: deep copy, release, and order by kind, then
// by ip_text compared as text (so 10.0.0.10 sorts before 10.0.0.9).
int device_record_traits(void** slot, int op, void* arg);

// The settings every IP assignment path consumes; on the wire 24 bytes:
// dhcp, 3 zero bytes, ip, mask, gateway, target MAC and the two bytes that
// follow the MAC in the unit's info block (zero unless the shell copies them).
struct ip_settings {
  std::uint8_t dhcp;
  std::uint8_t ip[4];
  std::uint8_t mask[4];
  std::uint8_t gateway[4];
  std::uint8_t mac[6];
  std::uint8_t mac_tail[2];
};
inline constexpr std::size_t IP_SETTINGS_SIZE = 24;
void ip_settings_to_bytes(const ip_settings* s, std::uint8_t out[IP_SETTINGS_SIZE]);
void ip_settings_from_bytes(const std::uint8_t in[IP_SETTINGS_SIZE], ip_settings* s);

// Family tests on the raw identity bytes; a null identity is no family.
bool is_oem_ozu(const dev_info* d);
bool is_mota7(const dev_info* d);
bool is_motu7(const dev_info* d);
bool is_plx4_ip(const dev_info* d);
bool is_plx4_current(const dev_info* d);
bool is_brask_kvelo(const dev_info* d);

// Readers of the identity's fields.
unsigned dev_info_firmware(const dev_info* d);

}  // namespace volm
