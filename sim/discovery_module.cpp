#include "sim/discovery_module.h"

#include <algorithm>
#include <cstring>

#include "protocol/byte_order.h"
#include "protocol/dev_frame.h"

namespace volm::sim {
namespace {

std::size_t payload_size_of(unsigned faults) {
  if (faults & FAULT_PAYLOAD_188) return UNIT_INFO_SIZE - 4;
  if (faults & FAULT_PAYLOAD_196) return UNIT_INFO_SIZE + 4;
  return UNIT_INFO_SIZE;
}

long delay_of(const sim_unit& unit) {
  if (unit.faults & FAULT_AFTER_WINDOW) return unit.after_window_ms;
  if (unit.faults & FAULT_LATE) return unit.late_ms;
  return 0;
}

}  // namespace

std::vector<std::uint8_t> build_search_reply(const sim_unit& unit) {
  const std::size_t length = payload_size_of(unit.faults);
  std::vector<std::uint8_t> frame(length + DEV_FRAME_OVERHEAD, 0);
  std::uint8_t* p = frame.data();
  const bool wrong_magic = (unit.faults & FAULT_REQUEST_MAGIC) != 0;
  detail::put_le16(p + DEV_FRAME_OFFSET_MAGIC,
                   wrong_magic ? DEV_FRAME_MAGIC_REQUEST : DEV_FRAME_MAGIC_REPLY);
  detail::put_le16(p + DEV_FRAME_OFFSET_LENGTH, static_cast<std::uint16_t>(length));
  detail::put_le16(p + DEV_FRAME_OFFSET_COMMAND, DEV_CMD_SEARCH);

  std::uint8_t block[UNIT_INFO_SIZE];
  build_unit_info(unit, block);
  if (unit.faults & FAULT_FOREIGN_FAMILY) {
    std::memset(block + unit_info_offset::family, 0, 8);
    std::memcpy(block + unit_info_offset::family, FOREIGN_FAMILY, std::strlen(FOREIGN_FAMILY));
  }
  // A longer payload carries the real block first and zeros after it.
  std::memcpy(p + DEV_FRAME_OFFSET_PAYLOAD, block, std::min(length, UNIT_INFO_SIZE));
  frame_seal(p);
  if (unit.faults & FAULT_BAD_CHECKSUM) p[DEV_FRAME_OFFSET_PAYLOAD + length] ^= 0xFF;
  return frame;
}

bool discovery_module::handles_command(std::uint16_t command) const {
  return command == DEV_CMD_SEARCH;
}

void discovery_module::on_datagram(sim_context& ctx, std::size_t index,
                                   const sim_request& request) {
  const sim_unit& unit = ctx.units()[index];
  const std::string note = "fault=" + faults_text(unit.faults);
  const bool directed = request.destination == unit.address;
  const bool ignored = ((unit.faults & FAULT_DIRECTED_ONLY) && !directed) ||
                       ((unit.faults & FAULT_BROADCAST_ONLY) && directed);
  if ((unit.faults & FAULT_SILENT) || ignored) {
    ctx.log().line("noreply unit=" + ipv4_text(unit.address) + " name=" + unit.name +
                   " cmd=0x0900 " + note);
    return;
  }
  const int copies = (unit.faults & FAULT_TWICE) ? 2 : 1;
  auto send = [index, to = request.source, frame = build_search_reply(unit), note,
               copies](sim_context& c) {
    for (int i = 0; i < copies; ++i) c.send_from_unit(index, to, frame.data(), frame.size(), note);
  };
  const long delay = delay_of(unit);
  if (delay > 0)
    ctx.after(delay, std::move(send));
  else
    send(ctx);
}

}  // namespace volm::sim
