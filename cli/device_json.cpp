/*
 * Builds the JSON objects that describe found units. device_json reads fields straight from a
 * record's info block at fixed offsets: the current and configured addresses, the DHCP flags, the
 * family and identity texts, and the serial settings. It adds the record's own texts and status.
 * device_list_json walks a shared list in order and numbers its entries from 1.
 */
#include "cli/device_json.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/device_rows.h"
#include "app/wide_format.h"
#include "devconfig/serial_settings.h"
#include "protocol/byte_order.h"
#include "support/textconv.h"

namespace volm {
namespace {

namespace uo = unit_info_offset;
namespace io = dev_info_offset;

// The three addresses sit at separate offsets, so the same helper serves the current and
// configured sets.
nlohmann::json addresses(const std::uint8_t* b, std::size_t ip, std::size_t mask,
                         std::size_t gateway) {
  return {{"ip", dotted_bytes(b + ip)},
          {"mask", dotted_bytes(b + mask)},
          {"gateway", dotted_bytes(b + gateway)}};
}

}  // namespace

nlohmann::json device_json(const device_record& rec, unsigned index) {
  const std::uint8_t* b = unit_info_bytes(&rec.info);
  const std::uint8_t* id = b + uo::ident;
  nlohmann::json current = addresses(b, uo::cur_ip, uo::cur_mask, uo::cur_gateway);
  // Two DHCP flags come from different offsets: the one inside current and the top-level one at
  // uo::dhcp.
  current["dhcp"] = b[uo::cur_dhcp] != 0;
  // The byte after the start of the serial block holds the baud index, and the one after that
  // holds the line format.
  const std::uint8_t baud_index = b[uo::serial + 1];
  return {
      {"index", index},
      {"ip", to_utf8(rec.ip_text)},
      {"mac", to_utf8(rec.mac_text)},
      {"id", to_utf8(row_id_text(rec))},
      {"name", to_utf8(rec.name_text)},
      {"status", rec.status},
      {"status_text", to_utf8(status_text(rec.status))},
      {"dhcp", b[uo::dhcp] != 0},
      {"local_addr", std::string(rec.local_addr)},
      {"family", identity_field_text(b + uo::family, 8)},
      {"device_name", identity_field_text(id + io::device_name, DEVICE_NAME_WIDTH)},
      {"model", identity_field_text(id + io::model, MODEL_WIDTH)},
      {"oem_name", identity_field_text(id + io::oem_name, OEM_NAME_WIDTH)},
      {"serial_number", identity_field_text(id + io::serial_number, SERIAL_NUMBER_WIDTH)},
      {"firmware", dev_info_firmware(unit_ident(&rec.info))},
      {"current", current},
      {"configured", addresses(b, uo::cfg_ip, uo::cfg_mask, uo::cfg_gateway)},
      {"serial",
       {{"baud_index", baud_index},
        {"baud", baud_of_index(baud_index)},
        {"format", b[uo::serial + 2]}}},
  };
}

nlohmann::json device_list_json(shared_list* devices) {
  nlohmann::json out = nlohmann::json::array();
  unsigned index = 1;
  // The index advances for every node, including ones without an item, so each number matches the
  // node's position in the list.
  for (list_node* n = list_step(devices, LIST_FIRST, 0); n; n = list_step(n, LIST_NEXT, 0)) {
    void* item = nullptr;
    list_item(n, &item);
    if (item) out.push_back(device_json(*static_cast<const device_record*>(item), index));
    ++index;
  }
  return out;
}

}  // namespace volm
