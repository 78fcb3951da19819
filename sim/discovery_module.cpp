/*
 * Plays a unit's answer to a search request, with the faults set on it. build_search_reply writes
 * a sealed frame and then spoils it as the payload faults ask. on_datagram decides whether the
 * unit answers, how many copies it sends and whether they go now or later through ctx.after. A
 * flooding unit sends send_flood's varied copies instead of the ordinary reply.
 */
#include "sim/discovery_module.h"

#include <algorithm>
#include <cstring>

#include "protocol/byte_order.h"
#include "protocol/dev_frame.h"

namespace volm::sim {
namespace {

std::size_t payload_size_of(const sim_unit& unit) {
  // The flags are tested in this order, so a unit with both payload faults sends 188 bytes, and
  // either fault wins over the oversized shape.
  if (unit.faults & FAULT_PAYLOAD_188) return UNIT_INFO_SIZE - 4;
  if (unit.faults & FAULT_PAYLOAD_196) return UNIT_INFO_SIZE + 4;
  if (unit.search_reply == sim_unit::reply_shape::oversized) return 1024;
  return UNIT_INFO_SIZE;
}

long delay_of(const sim_unit& unit) {
  // A unit given both timing faults waits after_window_ms; 0 means the reply goes at once.
  if (unit.faults & FAULT_AFTER_WINDOW) return unit.after_window_ms;
  if (unit.faults & FAULT_LATE) return unit.late_ms;
  return 0;
}

// A flood: the unit's reply again and again, each time with the next MAC,
// so that every copy looks like another unit. Only a summary is logged.
void send_flood(sim_context& ctx, std::size_t index, const sim_reply_path& path,
                const std::string& note) {
  const sim_unit& unit = ctx.units()[index];
  std::vector<std::uint8_t> frame = build_search_reply(unit);
  const std::size_t mac_at = DEV_FRAME_OFFSET_PAYLOAD + unit_info_offset::mac;
  // Only a frame whose length field tells the truth can be sealed again.
  const bool sealed_right = (unit.faults & FAULT_BAD_CHECKSUM) == 0 &&
                            unit.search_reply != sim_unit::reply_shape::length_overstated;
  ctx.log().mute(true);
  long sent = 0;
  for (long i = 0; i < unit.flood; ++i) {
    // Copy i writes its low 24 bits into the last three MAC bytes, so i = 258 gives 00 01 02. A
    // frame too short to hold the MAC is sent unchanged each time.
    if (frame.size() >= mac_at + 6) {
      frame[mac_at + 3] = static_cast<std::uint8_t>(i >> 16);
      frame[mac_at + 4] = static_cast<std::uint8_t>(i >> 8);
      frame[mac_at + 5] = static_cast<std::uint8_t>(i);
      if (sealed_right) frame_seal(frame.data());
    }
    // Only copies for which answer_from_unit returns 0 are counted in the summary line.
    if (ctx.answer_from_unit(index, path, frame.data(), frame.size(), note) == 0) ++sent;
  }
  ctx.log().mute(false);
  ctx.log().line("flood unit=" + ipv4_text(unit.address) + " name=" + unit.name +
                 " replies=" + std::to_string(sent) + " of=" + std::to_string(unit.flood));
}

}  // namespace

std::vector<std::uint8_t> build_search_reply(const sim_unit& unit) {
  const std::size_t length = payload_size_of(unit);
  std::vector<std::uint8_t> frame(length + DEV_FRAME_OVERHEAD, 0);
  std::uint8_t* p = frame.data();
  const bool wrong_magic = (unit.faults & FAULT_REQUEST_MAGIC) != 0;
  detail::put_le16(p + DEV_FRAME_OFFSET_MAGIC,
                   wrong_magic ? DEV_FRAME_MAGIC_REQUEST : DEV_FRAME_MAGIC_REPLY);
  detail::put_le16(p + DEV_FRAME_OFFSET_LENGTH, static_cast<std::uint16_t>(length));
  const bool status_command = unit.search_reply == sim_unit::reply_shape::status_command;
  detail::put_le16(p + DEV_FRAME_OFFSET_COMMAND, status_command ? 0x8001 : DEV_CMD_SEARCH);

  std::uint8_t block[UNIT_INFO_SIZE];
  build_unit_info(unit, block);
  if (unit.faults & FAULT_FOREIGN_FAMILY) {
    std::memset(block + unit_info_offset::family, 0, 8);
    std::memcpy(block + unit_info_offset::family, FOREIGN_FAMILY, std::strlen(FOREIGN_FAMILY));
  }
  // A longer payload carries the real block first and zeros after it.
  std::memcpy(p + DEV_FRAME_OFFSET_PAYLOAD, block, std::min(length, UNIT_INFO_SIZE));
  frame_seal(p);
  // Done after sealing, so the first byte after the payload stays wrong; the overstated length is
  // likewise written after the seal.
  if (unit.faults & FAULT_BAD_CHECKSUM) p[DEV_FRAME_OFFSET_PAYLOAD + length] ^= 0xFF;
  if (unit.search_reply == sim_unit::reply_shape::length_overstated)
    detail::put_le16(p + DEV_FRAME_OFFSET_LENGTH, 2048);
  return frame;
}

bool discovery_module::handles_command(std::uint16_t command) const {
  return command == DEV_CMD_SEARCH;
}

void discovery_module::on_datagram(sim_context& ctx, std::size_t index,
                                   const sim_request& request) {
  const sim_unit& unit = ctx.units()[index];
  const std::string note = "fault=" + faults_text(unit.faults);
  // A request sent to the unit's own address counts as directed; a broadcast does not.
  const bool directed = request.destination == unit.address;
  const bool ignored = ((unit.faults & FAULT_DIRECTED_ONLY) && !directed) ||
                       ((unit.faults & FAULT_BROADCAST_ONLY) && directed);
  if ((unit.faults & FAULT_SILENT) || ignored) {
    ctx.log().line("noreply unit=" + ipv4_text(unit.address) + " name=" + unit.name +
                   " cmd=0x0900 " + note);
    return;
  }
  if (unit.flood > 0) {
    const sim_reply_path path{request.source, request.interface_index};
    // The flood captures the index rather than the unit, and send_flood looks up the unit and
    // builds its frame only when it runs.
    auto flood = [index, path, note](sim_context& c) { send_flood(c, index, path, note); };
    const long delay = delay_of(unit);
    if (delay > 0)
      ctx.after(delay, std::move(flood));
    else
      flood(ctx);
    return;
  }
  // A flooding unit has already returned above, so FAULT_TWICE only doubles an ordinary reply.
  // That reply's frame is built now and carried by value into the lambda.
  const int copies = (unit.faults & FAULT_TWICE) ? 2 : 1;
  auto send = [index, path = sim_reply_path{request.source, request.interface_index},
               frame = build_search_reply(unit), note, copies](sim_context& c) {
    for (int i = 0; i < copies; ++i)
      c.answer_from_unit(index, path, frame.data(), frame.size(), note);
  };
  const long delay = delay_of(unit);
  if (delay > 0)
    ctx.after(delay, std::move(send));
  else
    send(ctx);
}

}  // namespace volm::sim
