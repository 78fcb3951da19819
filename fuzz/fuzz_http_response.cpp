// A web answer to a block request, however it ended: its header and body
// judged, then read as a GET block (serial record, unit info) and as the
// status word of a POST.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devconfig/http_blocks.h"
#include "devconfig/http_response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto end = static_cast<volm::http_end>(data[0] % 4);
  // An exact-size copy, so nothing past the answer is read.
  std::vector<char> response(data + 1, data + size);
  volm::http_read_header(response.data(), response.size());
  volm::http_status_accepted_so_far(response.data(), response.size());
  volm::http_body body;
  if (volm::http_response_body(response.data(), response.size(), end, &body) != 0) return 0;
  for (const std::size_t capacity : {std::size_t{4}, std::size_t{192}}) {
    std::vector<std::uint8_t> block(capacity);
    std::size_t count = 0;
    volm::http_get_decode(body, block.data(), block.size(), &count);
  }
  for (const unsigned block : {volm::BLOCK_LOGIN, volm::BLOCK_SERIAL_SET, volm::BLOCK_DEV_INFO}) {
    volm::http_post_result(body, block);
  }
  return 0;
}
