/*
 * Decides and sends a unit's answer to the serial GET and SET commands over UDP. on_datagram
 * decides whether the request was a unicast to the unit, asks answer_serial for a serial_answer,
 * and logs it. It then stores a new record when the answer says so, and only after that seals and
 * sends the reply. answer_serial applies its gates in a fixed order: not unicast, ignore_udp, the
 * busy fault, then the GET or SET answer.
 */
#include "sim/serial_udp_module.h"

#include <algorithm>

#include "protocol/dev_frame.h"
#include "sim/framed_module.h"
#include "sim/hex_text.h"
#include "sim/log_text.h"
#include "sim/misbehaviour.h"
#include "sim/sim_net.h"

namespace volm::sim {
namespace {

serial_answer silent(const char* reason) {
  serial_answer a;
  a.reason = reason;
  return a;
}

serial_answer get_answer(const sim_unit& unit) {
  serial_answer a;
  a.answers = true;
  a.command = DEV_CMD_GET_SERIAL;
  a.payload.assign(unit.serial.begin(), unit.serial.end());
  // With serial_answer_4 the payload stays the 4 record bytes. It returns before the tail,
  // serial_answer_16 and both misbehaviours are applied.
  if (unit.faults & FAULT_SERIAL_ANSWER_4) {
    a.fault = "serial_answer_4";
    return a;
  }
  a.payload.insert(a.payload.end(), unit.serial_tail.begin(), unit.serial_tail.end());
  if (unit.faults & FAULT_SERIAL_ANSWER_16) {
    a.payload.resize(SERIAL_LONG_PAYLOAD_SIZE, 0);
    a.fault = "serial_answer_16";
  }
  // This runs after serial_answer_16, so with both the payload is 16000 bytes and the fault reads
  // serial_oversized.
  if (unit.misbehaviour & MIS_SERIAL_OVERSIZED) {
    a.payload.resize(SERIAL_OVERSIZED_PAYLOAD, 0x5A);
    a.fault = "serial_oversized";
  }
  // Only the fault name is set here, and it replaces any earlier one. The cut to
  // SERIAL_TRUNCATED_SIZE bytes happens on the sealed frame in on_datagram.
  if (unit.misbehaviour & MIS_SERIAL_TRUNCATED) a.fault = "serial_truncated";
  return a;
}

serial_answer set_answer(const std::uint8_t* payload, std::size_t size) {
  serial_answer a;
  a.answers = true;
  // Any size other than 12 is answered with the status in the command field, no payload and
  // nothing stored. This also keeps the copy below from reading past a short payload.
  if (size != SERIAL_PAYLOAD_SIZE) {
    a.command = DEV_STATUS_INVALID_PARAMETER;
    a.reason = "size";
    return a;
  }
  a.command = DEV_CMD_SET_SERIAL;
  a.store = true;
  // Only the first 4 bytes become the record. The 8 tail bytes are not checked here; they are only
  // reported as tail-match in the log line.
  std::copy(payload, payload + SERIAL_RECORD_SIZE, a.record.begin());
  return a;
}

std::string hex_or_dash(const std::uint8_t* data, std::size_t size) {
  return size == 0 ? "-" : hex_text(data, size);
}

// "record=... tail=..." of what the unit answered (GET) or received (SET).
std::string content_text(const sim_unit& unit, const sim_request& request, const serial_answer& a) {
  const bool get = request.command == DEV_CMD_GET_SERIAL;
  const std::uint8_t* p = get ? a.payload.data() : request.payload;
  const std::size_t size = get ? a.payload.size() : request.payload_size;
  // Record and tail are clamped to what is there. A 4-byte GET answer shows tail "-", and a
  // 16000-byte one shows just its first 4 and next 8 bytes.
  const std::size_t record = std::min(size, SERIAL_RECORD_SIZE);
  const std::size_t tail = std::min(size - record, SERIAL_TAIL_SIZE);
  std::string text = " record=" + hex_or_dash(p, record) + " tail=" + hex_or_dash(p + record, tail);
  if (!get && size == SERIAL_PAYLOAD_SIZE) {
    const bool same = std::equal(unit.serial_tail.begin(), unit.serial_tail.end(), p + record);
    text += std::string(" tail-match=") + (same ? "yes" : "no");
  }
  return text;
}

}  // namespace

serial_answer answer_serial(const sim_unit& unit, std::uint16_t command,
                            const std::uint8_t* payload, std::size_t size, bool unicast) {
  // The order decides which reason is logged: a broadcast to an ignore_udp unit reports
  // not-unicast.
  if (!unicast) return silent("not-unicast");
  if (unit.ignore_udp) return silent("ignore_udp");
  if (unit.faults & FAULT_SERIAL_STATUS_BUSY) {
    // A unit that is busy says so in the command field and takes nothing.
    serial_answer a;
    a.answers = true;
    a.command = DEV_STATUS_BUSY;
    a.fault = "serial_status_busy";
    return a;
  }
  // Any command other than GET is treated as SET, which relies on handles_command admitting only
  // these two.
  return command == DEV_CMD_GET_SERIAL ? get_answer(unit) : set_answer(payload, size);
}

bool serial_udp_module::handles_command(std::uint16_t command) const {
  return command == DEV_CMD_GET_SERIAL || command == DEV_CMD_SET_SERIAL;
}

void serial_udp_module::on_datagram(sim_context& ctx, std::size_t index,
                                    const sim_request& request) {
  sim_unit& unit = ctx.units()[index];
  const bool unicast = request.destination == unit.address;
  const serial_answer a =
      answer_serial(unit, request.command, request.payload, request.payload_size, unicast);
  std::string line = "serial unit=" + unit.name + " from=" + endpoint_text(request.source) +
                     " to=" + ipv4_text(request.destination) + " cmd=" + hex16(request.command) +
                     " len=" + std::to_string(request.payload_size) +
                     " answer-cmd=" + (a.answers ? hex16(a.command) : std::string("-")) +
                     " answer-len=" + std::to_string(a.payload.size()) +
                     content_text(unit, request, a) + " fault=" + a.fault;
  if (*a.reason) line += std::string(" reason=") + a.reason;
  ctx.log().line(line);
  if (a.store) {
    unit.serial = a.record;
    ctx.log().line("serial-record unit=" + unit.name +
                   " via=udp record=" + hex_text(unit.serial.data(), unit.serial.size()));
  }
  if (!a.answers) return;
  std::vector<std::uint8_t> frame = seal_reply(frame_kind::dev, a.command, a.payload);
  // The cut applies to the whole sealed frame, header included, and only to GET replies; min keeps
  // a shorter frame whole.
  if (request.command == DEV_CMD_GET_SERIAL && (unit.misbehaviour & MIS_SERIAL_TRUNCATED))
    frame.resize(std::min(frame.size(), SERIAL_TRUNCATED_SIZE));
  ctx.send_from_unit(index, request.source, frame.data(), frame.size(),
                     std::string("fault=") + a.fault);
}

}  // namespace volm::sim
