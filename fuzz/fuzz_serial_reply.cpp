// The first datagram a unit sends back to a serial-settings request, judged
// as the reply to GET_SERIAL (12 bytes wanted) and to SET_SERIAL (none).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devconfig/serial_ops.h"
#include "devconfig/serial_settings.h"
#include "protocol/dev_frame.h"
#include "protocol/dev_transact.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  volm::frame_crc_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> datagram(data, data + size);
  std::uint8_t reply[12] = {};
  std::size_t length = 0;
  if (volm::dev_judge_reply(datagram.data(), datagram.size(), volm::DEV_CMD_GET_SERIAL, reply,
                            sizeof reply, &length) == 0) {
    volm::serial_settings rec{};
    volm::serial_settings_from_bytes(reply, &rec);
    volm::baud_of_index(rec.baud_index);
  }
  volm::dev_judge_reply(datagram.data(), datagram.size(), volm::DEV_CMD_SET_SERIAL, nullptr, 0,
                        nullptr);
  return 0;
}
