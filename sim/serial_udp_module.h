// The serial settings over UDP: DEV_CMD_GET_SERIAL is answered with the
// unit's 4-byte record and the 8 bytes of its serial_tail; DEV_CMD_SET_SERIAL
// brings 12 bytes, of which the unit stores the first 4 and checks that the
// other 8 are its tail, as the program must send them back unchanged. Only a
// unicast to the unit's own address is answered (a broadcast must not set
// every unit); a unit with ignore_udp answers neither, so the program falls
// back to HTTP.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_module.h"

namespace volm::sim {

inline constexpr std::size_t SERIAL_RECORD_SIZE = 4;
inline constexpr std::size_t SERIAL_TAIL_SIZE = 8;
inline constexpr std::size_t SERIAL_PAYLOAD_SIZE = SERIAL_RECORD_SIZE + SERIAL_TAIL_SIZE;
// The serial_answer_16 fault pads the answer with zero bytes to this size.
inline constexpr std::size_t SERIAL_LONG_PAYLOAD_SIZE = 16;

class serial_udp_module final : public sim_module {
 public:
  const char* name() const override { return "serial-udp"; }
  bool handles_command(std::uint16_t command) const override;
  void on_datagram(sim_context& ctx, std::size_t unit, const sim_request& request) override;
};

// What a unit answers one serial request and whether it stores a record.
struct serial_answer {
  bool answers = false;
  std::uint16_t command = 0;  // the answer's command field: the request's or a status
  std::vector<std::uint8_t> payload;
  bool store = false;  // take `record` as the unit's serial record
  std::array<std::uint8_t, SERIAL_RECORD_SIZE> record{};
  const char* fault = "none";  // the fault that shaped the answer
  const char* reason = "";     // why nothing is answered or stored: ignore_udp, not-unicast, size
};
serial_answer answer_serial(const sim_unit& unit, std::uint16_t command,
                            const std::uint8_t* payload, std::size_t size, bool unicast);

}  // namespace volm::sim
