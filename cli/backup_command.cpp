/*
 * Implements backup and restore of one unit's settings. run_backup_command finds the unit, reads
 * its identity block, serial settings and network settings, and writes them with its MAC and
 * family as one JSON document. run_restore_command reads such a document back with read_backup,
 * finds the target unit and refuses a unit of another family, or another MAC without --to. It then
 * restores the serial, identity and network parts in that order, each written only when it differs
 * from the unit's current state. Afterwards it searches for the MAC again, reports each part's
 * outcome and where the unit now is, and derives the exit status.
 */
#include "cli/backup_command.h"

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "app/assign_ip_messages.h"
#include "app/assign_ip_request.h"
#include "app/error_text.h"
#include "app/info_dialog.h"
#include "app/info_messages.h"
#include "app/ip_rules.h"
#include "app/wide_format.h"
#include "cli/assign_ip_command.h"
#include "cli/device_list.h"
#include "cli/unit_command_support.h"
#include "devconfig/dev_info_write.h"
#include "devconfig/http_blocks.h"
#include "devconfig/serial_ops.h"
#include "platform/result_codes.h"

namespace volm {
namespace {

constexpr std::size_t BACKUP_MAX_BYTES = 64 * 1024;

// The family field is up to 8 bytes and is cut at the first NUL, so a full 8-byte name without a
// terminator still reads correctly.
std::string family_of(const device_record& rec) {
  const std::uint8_t* f = unit_info_bytes(&rec.info) + unit_info_offset::family;
  return std::string(reinterpret_cast<const char*>(f),
                     strnlen(reinterpret_cast<const char*>(f), 8));
}

std::optional<device_record> find_unit(const search_config& config, const std::string& ip,
                                       std::FILE* err) {
  const device_list units = find_unit_fast(config, err, ip);
  return listed_unit(units.get(), ip, err);
}

// The identity block as the unit's info block carries it now.
int read_identity(const device_record& rec, dev_info* out) {
  // The whole info block is fetched, but only the DEV_INFO_SIZE identity bytes at the ident offset
  // are copied out, and only on success; otherwise out is left as it was.
  std::uint8_t block[UNIT_INFO_SIZE] = {};
  const int result = block_get(rec.ip_text, BLOCK_UNIT_INFO, block, sizeof block, nullptr);
  if (result == RC_SUCCESS) std::memcpy(out->bytes, block + unit_info_offset::ident, DEV_INFO_SIZE);
  return result;
}

nlohmann::json identity_json(const dev_info& d) {
  const info_form f = info_form_load(d);
  return {{"oem_name", f.oem_name}, {"device_name", f.device_name},
          {"model", f.model},       {"serial_number", f.serial_number},
          {"firmware", f.firmware}, {"firmware_date", f.firmware_date},
          {"sdata", f.sdata},       {"bytes", hex_bytes(d.bytes, DEV_INFO_SIZE)}};
}

nlohmann::json network_json(const device_record& rec) {
  const assign_ip_request now = assign_ip_request_from_record(rec, false);
  return {
      {"dhcp", now.automatic}, {"ip", now.address}, {"mask", now.mask}, {"gateway", now.gateway}};
}

bool hex_to_bytes(const std::string& hex, std::uint8_t* out, std::size_t count) {
  // Exactly two hex digits per byte are required: for count 2, "0aFF" gives 0x0a 0xff, while "0aF"
  // is refused.
  if (hex.size() != count * 2) return false;
  for (std::size_t i = 0; i < count; ++i) {
    unsigned value = 0;
    if (std::sscanf(hex.c_str() + 2 * i, "%2x", &value) != 1) return false;
    // sscanf's %x would also accept leading blanks or a sign, so both characters are checked as
    // hex digits as well.
    if (!std::isxdigit(static_cast<unsigned char>(hex[2 * i])) ||
        !std::isxdigit(static_cast<unsigned char>(hex[2 * i + 1]))) {
      return false;
    }
    out[i] = static_cast<std::uint8_t>(value);
  }
  return true;
}

// What a restore needs from a backup, checked.
struct backup_document {
  std::array<std::uint8_t, 6> mac{};
  std::string family;
  std::string serial_path;
  std::optional<serial_settings> serial;  // absent when it was not read
  dev_info identity{};
  std::string dhcp_ip, mask, gateway;
  bool dhcp = false;
};

std::optional<backup_document> read_backup(const std::string& path, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = path + " cannot be read";
    return std::nullopt;
  }
  // Reading one byte more than the limit is how a larger file is told apart from one exactly at
  // the limit.
  std::string text(BACKUP_MAX_BYTES + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > BACKUP_MAX_BYTES) {
    *why = path + " is larger than a unit backup can be";
    return std::nullopt;
  }
  // Parsing without exceptions yields a discarded value on malformed JSON, which is treated like a
  // wrong format.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || j.value("format", "") != UNIT_BACKUP_FORMAT) {
    *why = path + " is not a unit backup (\"format\": \"" + UNIT_BACKUP_FORMAT + "\")";
    return std::nullopt;
  }
  backup_document d;
  // at() on a missing key and get() on a wrong type both throw, so any absent or mistyped field
  // ends up in the single catch below.
  try {
    if (!parse_mac_text(j.at("mac").get<std::string>(), d.mac.data()) ||
        !hex_to_bytes(j.at("identity").at("bytes").get<std::string>(), d.identity.bytes,
                      DEV_INFO_SIZE)) {
      throw std::invalid_argument("mac or identity");
    }
    d.family = j.at("family").get<std::string>();
    d.serial_path = j.at("serial").at("path").get<std::string>();
    if (j.at("serial").at("read").get<bool>()) {
      // Only the baud index and line format come from the file; restore_serial takes the marker
      // from the unit's current record before writing.
      d.serial = serial_settings{0, j.at("serial").at("baud_index").get<std::uint8_t>(),
                                 j.at("serial").at("line_format").get<std::uint8_t>(), 0};
    }
    const nlohmann::json& n = j.at("network");
    d.dhcp = n.at("dhcp").get<bool>();
    d.dhcp_ip = n.at("ip").get<std::string>();
    d.mask = n.at("mask").get<std::string>();
    d.gateway = n.at("gateway").get<std::string>();
  } catch (const std::exception&) {
    *why = path + " is a unit backup with missing or malformed fields";
    return std::nullopt;
  }
  return d;
}

// One part of a restore and what became of it.
struct part_outcome {
  std::string name;
  std::string result = "unchanged";  // unchanged, written, failed, skipped
  std::string reason;
};

void set_write_result(part_outcome& p, int result) {
  p.result = result == RC_SUCCESS ? "written" : "failed";
  if (result != RC_SUCCESS) p.reason = to_utf8(error_text(result));
}

// Skipped when the backup holds no serial settings or this unit's serial path cannot be changed.
// Left unchanged when the unit already has the same baud index and line format; otherwise written.
part_outcome restore_serial(const device_record& rec, const backup_document& d) {
  part_outcome p{"serial", "unchanged", ""};
  const serial_path path = choose_serial_path(unit_ident(&rec.info));
  if (!d.serial || !serial_path_changeable(path)) {
    p.result = "skipped";
    p.reason = !d.serial ? "not in the backup" : "this unit's rate cannot be changed";
    return p;
  }
  serial_read_result now;
  serial_read_for_unit(rec, &now);
  // If the read fails, the comparison is skipped and the backup's settings are written anyway.
  if (now.result == RC_SUCCESS && now.record.baud_index == d.serial->baud_index &&
      now.record.line_format == d.serial->line_format) {
    return p;
  }
  serial_settings s = *d.serial;
  s.marker = now.record.marker;
  set_write_result(p, serial_write_for_unit(rec, &s));
  return p;
}

part_outcome restore_identity(const device_record& rec, const backup_document& d,
                              const restore_command_options& o, std::FILE* err, std::FILE* in,
                              bool* declined) {
  part_outcome p{"identity", "unchanged", ""};
  dev_info now{};
  const int read = read_identity(rec, &now);
  // Byte-for-byte equal identity blocks need no write; a failed read falls through to a write.
  if (read == RC_SUCCESS && std::memcmp(now.bytes, d.identity.bytes, DEV_INFO_SIZE) == 0) return p;
  const dev_info_access access = choose_dev_info_access(unit_ident(&rec.info));
  if (access == dev_info_access::refused) {
    p.result = "failed";
    p.reason = to_utf8(info_not_allowed_message().text);
    return p;
  }
  // A unit that needs confirmation and does not get it sets declined, which later turns an
  // otherwise clean restore into exit status 3.
  if (access == dev_info_access::confirm_first &&
      !confirm_on_terminal(message_line(reconfigure_info_question()), o.yes, err, in)) {
    *declined = true;
    p.result = "skipped";
    p.reason = "not confirmed";
    return p;
  }
  dev_info_request request{};
  // The request starts from what the record holds, and only its identity part is replaced by the
  // backup's.
  compose_dev_info(rec, &request);
  request.ident = d.identity;
  dev_info_apply_result applied{};
  set_write_result(p, dev_info_apply(rec, request, dev_info_apply_options{}, &applied));
  return p;
}

part_outcome restore_network(const device_record& rec, const backup_document& d,
                             const restore_command_options& o, std::FILE* err) {
  part_outcome p{"network", "unchanged", ""};
  if (!o.network) {
    p.result = "skipped";
    p.reason = "give --network";
    return p;
  }
  const assign_ip_request now = assign_ip_request_from_record(rec, false);
  // For a DHCP backup only the automatic flag is compared. For a static one, the unit must be
  // static with the same address, mask and gateway to count as unchanged.
  if (d.dhcp ? now.automatic
             : (!now.automatic && now.address == d.dhcp_ip && now.mask == d.mask &&
                now.gateway == d.gateway)) {
    return p;
  }
  assign_ip_command_options a;
  a.dhcp = d.dhcp;
  if (!d.dhcp) {
    a.ip = d.dhcp_ip;
    a.mask = d.mask;
    a.gateway = d.gateway;
  }
  a.yes = o.yes;
  // The same path as assign-ip for an already found unit; on failure it fills the part's reason.
  const int status = assign_ip_to_found_unit(rec, a, err, &p.reason);
  p.result = status == 0 ? "written" : "failed";
  return p;
}

}  // namespace

int run_backup_command(const backup_command_options& o, const search_config& config, std::FILE* out,
                       std::FILE* err) {
  const auto rec = find_unit(config, o.unit_ip, err);
  // Not finding the unit and failing to read its identity both give status 1. A failed serial read
  // does not stop the backup: it is recorded as "read": false.
  if (!rec) return 1;
  dev_info identity{};
  const int read = read_identity(*rec, &identity);
  if (read != RC_SUCCESS) {
    std::fprintf(err, "volmctl: the unit's identity block could not be read (%s)\n",
                 to_utf8(error_text(read)).c_str());
    return 1;
  }
  serial_read_result serial;
  serial_read_for_unit(*rec, &serial);
  // Serial settings count as read only when the path also allows changing them, so restore never
  // tries to write a path that cannot be changed.
  const bool serial_read = serial.result == RC_SUCCESS && serial_path_changeable(serial.path);
  const nlohmann::json doc = {
      {"format", UNIT_BACKUP_FORMAT},
      {"mac", mac_text(unit_mac(*rec).data())},
      {"family", family_of(*rec)},
      {"network", network_json(*rec)},
      {"serial",
       {{"read", serial_read},
        {"path", serial_path_name(serial.path)},
        {"baud_index", serial.record.baud_index},
        {"baud", baud_of_index(serial.record.baud_index)},
        {"line_format", serial.record.line_format}}},
      {"identity", identity_json(identity)},
  };
  const std::string text = json_dump(doc) + "\n";
  if (o.output.empty()) {
    std::fputs(text.c_str(), out);
    return 0;
  }
  std::ofstream file(o.output, std::ios::binary | std::ios::trunc);
  if (!(file << text) || !file.flush()) {
    std::fprintf(err, "volmctl: %s cannot be written\n", o.output.c_str());
    // Status 2 is kept for a file that cannot be written, apart from a unit that cannot be
    // reached.
    return 2;
  }
  std::fprintf(err, "volmctl: unit %s kept in %s\n", mac_text(unit_mac(*rec).data()).c_str(),
               o.output.c_str());
  return 0;
}

int run_restore_command(const restore_command_options& o, const search_config& config,
                        std::FILE* out, std::FILE* err, std::FILE* in) {
  std::string why;
  const auto d = read_backup(o.file, &why);
  if (!d) {
    std::fprintf(err, "volmctl: %s\n", why.c_str());
    return 2;
  }
  // Without --to, the unit is looked for at the address stored in the backup.
  const std::string ip = o.to.empty() ? d->dhcp_ip : o.to;
  const auto rec = find_unit(config, ip, err);
  if (!rec) return 1;
  const auto mac = unit_mac(*rec);
  const std::string serial_path = serial_path_name(choose_serial_path(unit_ident(&rec->info)));
  // The same unit may come back from an identity that changed its kind;
  // another unit must be of the backup's.
  if (family_of(*rec) != d->family || (serial_path != d->serial_path && mac != d->mac)) {
    std::fprintf(err,
                 "volmctl: the unit at %s is of another family (%s, %s) than the backup (%s, %s)\n",
                 ip.c_str(), family_of(*rec).c_str(), serial_path.c_str(), d->family.c_str(),
                 d->serial_path.c_str());
    return 2;
  }
  // A unit with another MAC is accepted only when --to names its address explicitly.
  if (mac != d->mac && o.to.empty()) {
    std::fprintf(err,
                 "volmctl: the unit at %s is %s, the backup is of %s; give --to %s to restore "
                 "it there all the same\n",
                 ip.c_str(), mac_text(mac.data()).c_str(), mac_text(d->mac.data()).c_str(),
                 ip.c_str());
    return 2;
  }
  bool declined = false;
  std::vector<part_outcome> parts;
  parts.push_back(restore_serial(*rec, *d));
  parts.push_back(restore_identity(*rec, *d, o, err, in, &declined));
  // The address last: after it the unit may be somewhere else.
  parts.push_back(restore_network(*rec, *d, o, err));
  // The new search goes by MAC because the network part may have moved the unit to another
  // address.
  const device_list after = search_units_for_mac(config, err, mac);
  std::optional<device_record> found;
  if (const device_record* now = after ? find_unit_by_mac(after.get(), mac.data()) : nullptr) {
    found = *now;
  }
  // Declining alone gives 3, but any failed part sets 1 and wins. For example, identity declined
  // plus network failed exits with 1.
  int status = declined ? 3 : 0;
  nlohmann::json j_parts = nlohmann::json::object();
  for (const part_outcome& p : parts) {
    if (p.result == "failed") status = 1;
    j_parts[p.name] = {
        {"result", p.result},
        {"reason", p.reason.empty() ? nlohmann::json(nullptr) : nlohmann::json(p.reason)}};
    if (!o.json) {
      std::fprintf(out, "%s: %s%s\n", p.name.c_str(), p.result.c_str(),
                   p.reason.empty() ? "" : (" (" + p.reason + ")").c_str());
    }
  }
  if (o.json) {
    const nlohmann::json j = {{"success", status == 0},
                              {"mac", mac_text(mac.data())},
                              {"parts", j_parts},
                              {"found", found_json(found)}};
    std::fprintf(out, "%s\n", json_dump(j).c_str());
  } else {
    print_unit_location(out, mac, found, true);
  }
  return status;
}

}  // namespace volm
