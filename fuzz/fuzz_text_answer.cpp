// One answer of the text dialogue as it lands in the receive buffer: judged
// as a line, its prefix compared, a baud code read from a "BSr" answer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "devconfig/text_dialogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The built-in receive buffer holds 1024 bytes; the reader never gives
  // more, and the buffer has spare bytes behind it.
  constexpr std::size_t rx_size = 1024;
  const std::size_t received = size < rx_size ? size : rx_size;
  std::vector<char> rx(rx_size + 4, 'Z');
  std::memcpy(rx.data(), data, received);
  if (volm::ozu_answer_line(rx.data(), static_cast<std::uint32_t>(received), '\n') != 0) return 0;
  if (std::strncmp(rx.data(), "BSr", 3) == 0) {
    volm::ozu_baud_index_of_code(volm::ozu_baud_code_of(rx.data() + 3), 7);
  }
  return 0;
}
