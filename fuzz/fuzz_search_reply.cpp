// A search reply: accepted or not for a family, and when accepted turned
// into a device record as the search does.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/dev_frame.h"
#include "protocol/device_record.h"
#include "protocol/device_search.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  volm::frame_crc_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> datagram(data, data + size);
  for (const char* filter : {"KVELO", ""}) {
    if (!volm::search_reply_accepted(datagram.data(), datagram.size(), filter)) continue;
    volm::device_record rec{};
    volm::device_record_from_reply(&rec, datagram.data() + volm::DEV_FRAME_OFFSET_PAYLOAD,
                                   "10.200.1.20", "10.200.1.1");
    volm::is_oem_ozu(volm::unit_ident(&rec.info));
    volm::is_mota7(volm::unit_ident(&rec.info));
    volm::is_plx4_ip(volm::unit_ident(&rec.info));
    volm::dev_info_firmware(volm::unit_ident(&rec.info));
  }
  return 0;
}
