/*
 * Writes the device list as CSV text with CRLF line ends: a fixed header, then one row per record
 * in the order given, each with seventeen fields in header order. Fields are quoted only when they
 * hold a comma, quote, CR or LF, and texts that come from the unit itself also get a leading
 * apostrophe when their first character could start a spreadsheet formula.
 */
#include "app/device_csv.h"

#include <cstdio>
#include <cstring>

#include "app/device_rows.h"
#include "app/wide_format.h"
#include "devconfig/serial_settings.h"
#include "support/textconv.h"

namespace volm {
namespace {

namespace uo = unit_info_offset;
namespace io = dev_info_offset;

// A text the unit chose: never a formula in the spreadsheet that opens it.
std::string unit_text(std::string text) {
  // A leading =, +, -, @, tab or CR gets an apostrophe, so =1+2 becomes '=1+2; an empty text is
  // left as it is.
  if (!text.empty() && std::strchr("=+-@\t\r", text.front()) != nullptr) text.insert(0, 1, '\'');
  return csv_field(text);
}

void append(std::string& line, const std::string& field) {
  if (!line.empty()) line += ',';
  line += field;
}

}  // namespace

std::string csv_field(std::string_view text) {
  // Quoting doubles each quote, so a"b,c becomes "a""b,c".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string device_csv_header() {
  return "ip,mac,status,status_text,name,id,family,device_name,model,oem_name,serial_number,"
         "firmware,dhcp,mask,gateway,baud,local_addr\r\n";
}

std::string device_csv_row(const device_record& rec) {
  const std::uint8_t* b = unit_info_bytes(&rec.info);
  const std::uint8_t* id = b + uo::ident;
  char firmware[8];
  // The firmware value is printed in upper-case hexadecimal, so 0x637 is written as 637, within a
  // buffer of eight chars.
  std::snprintf(firmware, sizeof firmware, "%X", dev_info_firmware(unit_ident(&rec.info)));
  std::string line;
  append(line, csv_field(to_utf8(rec.ip_text)));
  append(line, csv_field(to_utf8(rec.mac_text)));
  append(line, std::to_string(rec.status));
  append(line, csv_field(to_utf8(status_text(rec.status))));
  append(line, unit_text(to_utf8(rec.name_text)));
  append(line, unit_text(to_utf8(row_id_text(rec))));
  append(line, unit_text(identity_field_text(b + uo::family, 8)));
  append(line, unit_text(identity_field_text(id + io::device_name, DEVICE_NAME_WIDTH)));
  append(line, unit_text(identity_field_text(id + io::model, MODEL_WIDTH)));
  append(line, unit_text(identity_field_text(id + io::oem_name, OEM_NAME_WIDTH)));
  append(line, unit_text(identity_field_text(id + io::serial_number, SERIAL_NUMBER_WIDTH)));
  append(line, firmware);
  // The dhcp column reads the dhcp byte, while the mask and gateway columns come from the cur_
  // fields.
  append(line, b[uo::dhcp] != 0 ? "true" : "false");
  append(line, dotted_bytes(b + uo::cur_mask));
  append(line, dotted_bytes(b + uo::cur_gateway));
  append(line, std::to_string(baud_of_index(b[uo::serial + 1])));
  // strnlen keeps the read inside the array when local_addr fills it without a terminator.
  append(line, csv_field(std::string(rec.local_addr, strnlen(rec.local_addr, sizeof rec.local_addr))));
  return line + "\r\n";
}

std::string device_list_csv(shared_list* devices, const std::vector<long>& order) {
  std::string csv = device_csv_header();
  for (long r : order) {
    // An index that device_at does not resolve is skipped without writing a row.
    if (const device_record* rec = device_at(devices, r)) csv += device_csv_row(*rec);
  }
  return csv;
}

}  // namespace volm
