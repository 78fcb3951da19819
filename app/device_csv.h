// The device list as CSV (RFC 4180: comma-separated, CRLF line ends, fields
// with a comma, quote or line break quoted, quotes doubled; UTF-8). The
// desktop program's export and the command line's CSV output use the same
// header and rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "protocol/device_record.h"
#include "support/shared_list.h"

namespace volm {

// "ip,mac,status,status_text,name,id,family,device_name,model,oem_name,
// serial_number,firmware,dhcp,mask,gateway,baud,local_addr" and CRLF.
std::string device_csv_header();

// One unit: its address, MAC (twelve hexadecimal digits), status 0-3 and
// its text, name, ID as the list shows them, the identity fields, firmware
// in hexadecimal digits as the identity dialog shows it, dhcp true/false
// (the configured mode), the current mask and gateway, the serial rate in
// baud and the PC address it answered on; ended by CRLF. Texts from the
// unit that a spreadsheet would run as a formula (starting with = + - @,
// tab or carriage return) are given a leading apostrophe.
std::string device_csv_row(const device_record& rec);

// One field as RFC 4180 wants it: quoted when it holds a comma, a quote, a
// CR or an LF, with its quotes doubled.
std::string csv_field(std::string_view text);

// The header and the units at the given list positions.
std::string device_list_csv(shared_list* devices, const std::vector<long>& order);

}  // namespace volm
