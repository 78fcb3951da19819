// An answer on the framed command port: accepted or not as a reply of the
// probe or a command, in either framing, and its first payload byte read as
// a MOTA7 baud code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devconfig/framed_exchange.h"
#include "protocol/dev_frame.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  volm::frame_crc_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool dev = (data[0] & 1) != 0;
  static constexpr std::uint16_t commands[] = {volm::DEV_CMD_PROBE, volm::DEV_CMD_SET_IP,
                                               volm::DEV_CMD_GET_BAUD, volm::DEV_CMD_SET_BAUD};
  const std::uint16_t command = commands[(data[0] >> 1) % 4];
  // The built-in buffer holds 1024 bytes; the reader stops there.
  const std::size_t received = size - 1 < 1024 ? size - 1 : 1024;
  std::vector<std::uint8_t> reply(data + 1, data + 1 + received);
  if (volm::framed_reply_accepted(dev, reply.data(), static_cast<std::uint32_t>(received),
                                  command) &&
      received > volm::DEV_FRAME_OFFSET_PAYLOAD) {
    volm::mota7_baud_index_of_code(reply[volm::DEV_FRAME_OFFSET_PAYLOAD]);
  }
  return 0;
}
