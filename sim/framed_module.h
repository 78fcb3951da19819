// The framed command exchange on TCP port 10001: MOTA7 units speak the
// little-endian dev_frame, PLX4 pumps the network-order net_frame. Both
// answer the probe (command 0) with their identity and take SET_IP; MOTA7
// units also report and take their baud code (GET_BAUD, SET_BAUD).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/dev_frame.h"
#include "sim/sim_module.h"
#include "sim/unit_settings.h"

namespace volm::sim {

enum class frame_kind { dev, net };

// The largest request either framing allows; a request that says it is
// longer is refused from its header, so the buffer never holds more.
inline constexpr std::size_t FRAME_BUFFER_LIMIT = NET_FRAME_MAX_PAYLOAD + DEV_FRAME_OVERHEAD;
// Payload of the probe answer: 76 and 62 bytes on the wire.
inline constexpr std::size_t DEV_PROBE_PAYLOAD = 64;
inline constexpr std::size_t NET_PROBE_PAYLOAD = 50;
// Put into the command field of a SET_IP answer by the set_ip_wrong_cmd fault.
inline constexpr std::uint16_t WRONG_SET_IP_COMMAND = DEV_CMD_SET_IP + 1;
// The first two payload bytes of a PLX4 SET_IP, c7 0f on the wire.
inline constexpr std::uint16_t NET_SET_IP_TAG = 0xC70F;

class framed_module final : public sim_module {
 public:
  explicit framed_module(frame_kind kind) : kind_(kind) {}
  const char* name() const override;
  bool serves_tcp(const sim_unit& unit, std::uint16_t port) const override;
  void on_tcp_data(sim_context& ctx, sim_connection& connection, const std::uint8_t* data,
                   std::size_t size) override;

 private:
  // The request frames at the front of the buffer, answered one by one.
  void serve_buffer(sim_context& ctx, sim_connection& connection);

  frame_kind kind_;
};

// What the front of a received byte stream holds.
struct frame_scan {
  enum { need_more, frame, bad_header } state = need_more;
  std::size_t size = 0;       // bytes the frame takes (state frame)
  bool valid = false;         // request magic and checksum good
  const char* problem = "";   // why not: "magic", "length", "checksum"
  std::uint16_t command = 0;  // as the header says, also when not valid
  std::vector<std::uint8_t> payload;
};
frame_scan scan_request(frame_kind kind, const std::uint8_t* data, std::size_t size);

// A sealed reply frame of the framing.
std::vector<std::uint8_t> seal_reply(frame_kind kind, std::uint16_t command,
                                     const std::vector<std::uint8_t>& payload);

// What the unit answers one valid request and what it takes from it, with
// the unit's faults played.
struct framed_answer {
  std::vector<std::uint8_t> bytes;  // sent as they are; empty: nothing is sent
  std::uint16_t command = 0;        // the answer's command field before any cut
  std::string fault = "none";       // the faults that shaped the answer
  bool take_settings = false;
  sim_new_settings settings;
  bool take_baud = false;
  std::uint8_t baud_code = 0;
};
framed_answer answer_frame(frame_kind kind, const sim_unit& unit, std::uint16_t command,
                           const std::vector<std::uint8_t>& payload);

// The serial settings' baud index a framed baud code stands for
// (0 -> 7, 1 -> 8, 2 -> 9, 3 -> 10, anything else -> 8).
std::uint8_t baud_index_of_code(std::uint8_t code);

}  // namespace volm::sim
