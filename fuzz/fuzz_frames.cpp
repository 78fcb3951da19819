// Both frame checks on whatever a unit might send: a dev_frame (little
// endian, word-wise CRC) and a net_frame (network order, checked in place).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/dev_frame.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  volm::frame_crc_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exact-size copies, so a read past the datagram is caught.
  std::vector<std::uint8_t> dev(data, data + size);
  volm::frame_check(dev.data(), dev.size());
  std::vector<std::uint8_t> net(data, data + size);
  volm::net_frame_check(net.data(), net.size());
  if (size >= 2) volm::dev_status_to_result(static_cast<unsigned>(data[0] | data[1] << 8));
  return 0;
}
