// Units and captured output for the tests of the volmctl commands that work
// on one unit: records as a search makes them, device lists of them, and the
// output streams read back as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/device_list.h"
#include "protocol/byte_order.h"
#include "protocol/device_record.h"

namespace volm::test {

namespace uo = unit_info_offset;
namespace io = dev_info_offset;

// What a unit's search reply carries that the tests vary.
struct unit_setup {
  // Defaults for a single online unit; each test overrides only the fields it checks.
  std::string ip = "10.0.0.20";
  std::string device_name = "KVELO5-GW";
  std::string model = "G1";
  std::string oem_name = "VOLM";
  std::string serial_number = "SN000001";
  unsigned firmware = 0x200;
  std::string sdata;
  // Replaces the last byte of the MAC 02:56:4F:00:00:xx, so units in one list can differ by it.
  std::uint8_t mac_last = 0x01;
  std::int32_t status = STATUS_ONLINE;
  std::uint8_t serial[4] = {0, 7, 0, 0};
  unsigned module_firmware = 100;
  unsigned module_year = 2024, module_month = 5, module_day = 1;
};

// Copies at most width bytes and writes no terminator: shorter texts rely on the zeroed buffer,
// and longer ones are cut.
inline void put_text(std::uint8_t* at, const std::string& text, std::size_t width) {
  std::memcpy(at, text.data(), std::min(text.size(), width));
}

inline device_record make_unit(const unit_setup& s) {
  std::uint8_t p[UNIT_INFO_SIZE] = {};
  std::memcpy(p + uo::family, "KVELO5", 6);
  detail::put_le16(p + uo::module_firmware, static_cast<std::uint16_t>(s.module_firmware));
  detail::put_le16(p + uo::module_fw_year, static_cast<std::uint16_t>(s.module_year));
  p[uo::module_fw_month] = static_cast<std::uint8_t>(s.module_month);
  p[uo::module_fw_day] = static_cast<std::uint8_t>(s.module_day);
  const std::uint8_t mac[6] = {0x02, 0x56, 0x4F, 0x00, 0x00, s.mac_last};
  std::memcpy(p + uo::mac, mac, 6);
  std::memcpy(p + uo::serial, s.serial, 4);
  std::uint8_t* id = p + uo::ident;
  put_text(id + io::device_name, s.device_name, DEVICE_NAME_WIDTH);
  put_text(id + io::model, s.model, MODEL_WIDTH);
  put_text(id + io::oem_name, s.oem_name, OEM_NAME_WIDTH);
  put_text(id + io::serial_number, s.serial_number, SERIAL_NUMBER_WIDTH);
  detail::put_le16(id + io::firmware, static_cast<std::uint16_t>(s.firmware));
  put_text(id + io::sdata, s.sdata, SDATA_WIDTH);
  int a = 0, b = 0, c = 0, d = 0;
  // Parts that sscanf cannot read stay 0.
  std::sscanf(s.ip.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d);
  const std::uint8_t addr[12] = {static_cast<std::uint8_t>(a),
                                 static_cast<std::uint8_t>(b),
                                 static_cast<std::uint8_t>(c),
                                 static_cast<std::uint8_t>(d),
                                 255,
                                 255,
                                 255,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0};
  std::memcpy(p + uo::cfg_ip, addr, 12);
  std::memcpy(p + uo::cur_ip, addr, 12);
  device_record rec;
  device_record_from_reply(&rec, p, s.ip.c_str(), "10.0.0.1");
  rec.status = s.status;
  return rec;
}

// Appends each record to a new list, then sorts it with list_sort before returning it.
inline device_list list_of(const std::vector<device_record>& units) {
  device_list list(list_create(device_record_traits));
  for (const device_record& r : units) list_append(list.get(), &r);
  list_sort(list.get(), 0);
  return list;
}

// A stream the command writes to, read back afterwards.
class captured_stream {
 public:
  // std::tmpfile returns null on failure; the destructor checks for that before closing.
  captured_stream() : f_(std::tmpfile()) {}
  ~captured_stream() {
    if (f_) std::fclose(f_);
  }
  // Copies would close the same FILE twice, so copying is deleted.
  captured_stream(const captured_stream&) = delete;
  captured_stream& operator=(const captured_stream&) = delete;
  std::FILE* get() const { return f_; }
  // Flushes pending writes, rewinds and reads the whole file; the position is then at the end, so
  // later writes are appended.
  std::string text() const {
    std::fflush(f_);
    std::string out;
    std::rewind(f_);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f_)) > 0) out.append(buf, n);
    return out;
  }

 private:
  std::FILE* f_;
};

}  // namespace volm::test
