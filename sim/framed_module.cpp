#include "sim/framed_module.h"

#include <cstring>

#include "protocol/byte_order.h"
#include "sim/log_text.h"
#include "sim/misbehaviour.h"
#include "sim/stream_session.h"

namespace volm::sim {
namespace {

using detail::get_be16;
using detail::get_le16;
using detail::put_be16;
using detail::put_le16;

std::size_t dev_payload_size(const std::uint8_t* header) {
  return get_le16(header + DEV_FRAME_OFFSET_LENGTH);
}

// The magic is judged as soon as it is there, so that a peer speaking
// something else entirely (a text line) is not kept waiting for a header.
bool bad_magic(const std::uint8_t* data, std::size_t size, std::uint16_t magic, bool big_endian,
               frame_scan* scan) {
  if (size < 2 || (big_endian ? get_be16(data) : get_le16(data)) == magic) return false;
  scan->state = frame_scan::bad_header;
  scan->problem = "magic";
  return true;
}

frame_scan scan_dev(const std::uint8_t* data, std::size_t size) {
  frame_scan scan;
  if (bad_magic(data, size, DEV_FRAME_MAGIC_REQUEST, false, &scan)) return scan;
  if (size < DEV_FRAME_HEADER_SIZE) return scan;
  scan.command = get_le16(data + DEV_FRAME_OFFSET_COMMAND);
  const std::size_t length = dev_payload_size(data);
  if (length > DEV_FRAME_MAX_PAYLOAD || length % 4 != 0) {
    scan.state = frame_scan::bad_header;
    scan.problem = "length";
  } else if (size >= length + DEV_FRAME_OVERHEAD) {
    scan.state = frame_scan::frame;
    scan.size = length + DEV_FRAME_OVERHEAD;
    scan.valid = frame_check(data, scan.size);
    if (!scan.valid) scan.problem = "checksum";
    const std::uint8_t* payload = data + DEV_FRAME_OFFSET_PAYLOAD;
    if (scan.valid) scan.payload.assign(payload, payload + length);
  }
  return scan;
}

// net_frame_check knows only the reply magic. The magic is outside the CRC,
// so a copy of the request with the reply magic put in checks the rest
// exactly, and comes back with its header in host order.
frame_scan scan_net(const std::uint8_t* data, std::size_t size) {
  frame_scan scan;
  if (bad_magic(data, size, NET_FRAME_MAGIC_REQUEST, true, &scan)) return scan;
  if (size < DEV_FRAME_HEADER_SIZE) return scan;
  scan.command = get_be16(data + NET_FRAME_OFFSET_COMMAND);
  const std::size_t length = get_be16(data + NET_FRAME_OFFSET_LENGTH);
  if (length > NET_FRAME_MAX_PAYLOAD) {
    scan.state = frame_scan::bad_header;
    scan.problem = "length";
  } else if (size >= length + DEV_FRAME_OVERHEAD) {
    scan.state = frame_scan::frame;
    scan.size = length + DEV_FRAME_OVERHEAD;
    std::vector<std::uint8_t> copy(data, data + scan.size);
    put_be16(copy.data(), NET_FRAME_MAGIC_REPLY);
    scan.valid = net_frame_check(copy.data(), copy.size());
    if (!scan.valid) scan.problem = "checksum";
    const std::uint8_t* payload = copy.data() + DEV_FRAME_OFFSET_PAYLOAD;
    if (scan.valid) scan.payload.assign(payload, payload + length);
  }
  return scan;
}

std::uint32_t address_at(const std::uint8_t* p) {
  std::uint32_t address;
  std::memcpy(&address, p, 4);  // dotted order in, network order held
  return address;
}

// dev_frame: dhcp, 3 zero bytes, ip, mask, gateway. net_frame: the tag
// c7 0f, dhcp, a zero byte, ip, mask, gateway. A dhcp byte other than 0 or
// 1 is refused like a wrong size or tag.
bool read_set_ip(frame_kind kind, const std::vector<std::uint8_t>& p, sim_new_settings* out) {
  if (p.size() != 16) return false;
  if (kind == frame_kind::net && get_be16(p.data()) != NET_SET_IP_TAG) return false;
  const std::uint8_t dhcp = kind == frame_kind::dev ? p[0] : p[2];
  if (dhcp > 1) return false;
  out->dhcp = dhcp == 1;
  out->ip = {address_at(p.data() + 4), address_at(p.data() + 8), address_at(p.data() + 12)};
  return true;
}

void add_fault(framed_answer* a, const char* fault) {
  a->fault = a->fault == "none" ? fault : a->fault + "+" + fault;
}

// The answer's command and payload before the faults that cut it.
void plain_answer(frame_kind kind, const sim_unit& unit, std::uint16_t command,
                  const std::vector<std::uint8_t>& payload, framed_answer* a,
                  std::vector<std::uint8_t>* reply_payload) {
  a->command = command;
  if (command == DEV_CMD_PROBE) {
    std::uint8_t ident[DEV_INFO_SIZE];
    build_ident(unit, ident);
    reply_payload->assign(
        ident, ident + (kind == frame_kind::dev ? DEV_PROBE_PAYLOAD : NET_PROBE_PAYLOAD));
    if (unit.faults & FAULT_PROBE_STATUS) {
      a->command = DEV_STATUS_FAILED;
      add_fault(a, "probe_status");
    }
  } else if (command == DEV_CMD_SET_IP) {
    a->take_settings = read_set_ip(kind, payload, &a->settings);
    if (!a->take_settings) {
      a->command = DEV_STATUS_INVALID_PARAMETER;
    } else if (unit.faults & FAULT_SET_IP_WRONG_CMD) {
      a->command = WRONG_SET_IP_COMMAND;
      add_fault(a, "set_ip_wrong_cmd");
    }
  } else if (kind == frame_kind::dev && command == DEV_CMD_GET_BAUD) {
    *reply_payload = {unit.baud_code, 0, 0, 0};
  } else if (kind == frame_kind::dev && command == DEV_CMD_SET_BAUD) {
    a->take_baud = payload.size() == 4;
    if (a->take_baud)
      a->baud_code = payload[0];
    else
      a->command = DEV_STATUS_INVALID_PARAMETER;
  } else {
    a->command = DEV_STATUS_INVALID_DATA;  // a command this family does not know
  }
}

// A short answer: a longer one shrinks to a well-formed empty frame of the
// same command (12 bytes where 76, 62 or 16 are awaited); a 12-byte one is
// cut in half.
void cut_short(frame_kind kind, framed_answer* a) {
  if (a->bytes.size() > DEV_FRAME_OVERHEAD)
    a->bytes = seal_reply(kind, a->command, {});
  else
    a->bytes.resize(DEV_FRAME_OVERHEAD / 2);
  add_fault(a, "tcp_short");
}

}  // namespace

frame_scan scan_request(frame_kind kind, const std::uint8_t* data, std::size_t size) {
  return kind == frame_kind::dev ? scan_dev(data, size) : scan_net(data, size);
}

std::vector<std::uint8_t> seal_reply(frame_kind kind, std::uint16_t command,
                                     const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> frame(payload.size() + DEV_FRAME_OVERHEAD, 0);
  std::uint8_t* p = frame.data();
  const auto length = static_cast<std::uint16_t>(payload.size());
  // Both framings are built with a little-endian header; net_frame_seal
  // turns it to network order.
  if (kind == frame_kind::dev) {
    put_le16(p + DEV_FRAME_OFFSET_MAGIC, DEV_FRAME_MAGIC_REPLY);
    put_le16(p + DEV_FRAME_OFFSET_LENGTH, length);
  } else {
    put_le16(p + DEV_FRAME_OFFSET_MAGIC, NET_FRAME_MAGIC_REPLY);
    put_le16(p + NET_FRAME_OFFSET_LENGTH, length);
  }
  put_le16(p + DEV_FRAME_OFFSET_COMMAND, command);
  if (!payload.empty()) std::memcpy(p + DEV_FRAME_OFFSET_PAYLOAD, payload.data(), payload.size());
  if (kind == frame_kind::dev)
    frame_seal(p);
  else
    net_frame_seal(p);
  return frame;
}

framed_answer answer_frame(frame_kind kind, const sim_unit& unit, std::uint16_t command,
                           const std::vector<std::uint8_t>& payload) {
  framed_answer a;
  if (unit.faults & FAULT_TCP_SILENT) {
    a.fault = "tcp_silent";
    return a;
  }
  std::vector<std::uint8_t> reply_payload;
  plain_answer(kind, unit, command, payload, &a, &reply_payload);
  a.bytes = seal_reply(kind, a.command, reply_payload);
  if (unit.faults & FAULT_TCP_SHORT) cut_short(kind, &a);
  return a;
}

std::uint8_t baud_index_of_code(std::uint8_t code) {
  return code <= 3 ? static_cast<std::uint8_t>(7 + code) : 8;
}

const char* framed_module::name() const {
  return kind_ == frame_kind::dev ? "dev-frames" : "net-frames";
}

bool framed_module::serves_tcp(const sim_unit& unit, std::uint16_t port) const {
  const tcp_protocol wanted =
      kind_ == frame_kind::dev ? tcp_protocol::dev_frames : tcp_protocol::net_frames;
  return port == PORT_DEVICE_COMMAND && tcp_protocol_of(unit) == wanted;
}

void framed_module::on_tcp_data(sim_context& ctx, sim_connection& connection,
                                const std::uint8_t* data, std::size_t size) {
  if (!take_bytes(connection, data, size)) return;
  serve_buffer(ctx, connection);
  within_limit(ctx, connection, FRAME_BUFFER_LIMIT, name());
}

void framed_module::serve_buffer(sim_context& ctx, sim_connection& connection) {
  stream_session& session = session_of(connection);
  const std::string prefix = "tcp-frame " + connection_text(ctx, connection) +
                             " framing=" + (kind_ == frame_kind::dev ? "dev" : "net");
  while (!session.finished) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(session.buffer.data());
    const frame_scan scan = scan_request(kind_, bytes, session.buffer.size());
    if (scan.state == frame_scan::need_more) return;
    if (scan.state == frame_scan::bad_header) {
      // Without a sound header the stream cannot be followed any further.
      ctx.log().line(prefix + " cmd=- len=" + std::to_string(session.buffer.size()) +
                     " frame=bad problem=" + scan.problem + " answer-len=0 fault=none");
      session.finished = true;
      session.buffer.clear();
      ctx.tcp_close(connection.id);
      return;
    }
    session.buffer.erase(0, scan.size);
    std::string line = prefix + " cmd=" + hex16(scan.command) + " len=" + std::to_string(scan.size);
    if (!scan.valid) {
      ctx.log().line(line + " frame=bad problem=" + scan.problem + " answer-len=0 fault=none");
      continue;
    }
    sim_unit& unit = ctx.units()[connection.unit];
    if (reset_instead(ctx, connection, line)) return;
    const framed_answer a = answer_frame(kind_, unit, scan.command, scan.payload);
    line += " frame=ok answer-cmd=" + (a.bytes.empty() ? std::string("-") : hex16(a.command)) +
            " answer-len=" + std::to_string(a.bytes.size()) + " fault=" + a.fault;
    ctx.log().line(line + misbehave_field(unit.misbehaviour & MIS_TCP_DRIP));
    if (a.take_baud) {
      unit.baud_code = a.baud_code;
      unit.serial[1] = baud_index_of_code(a.baud_code);
      ctx.log().line("baud unit=" + unit.name + " code=" + std::to_string(a.baud_code) +
                     " index=" + std::to_string(unit.serial[1]));
    }
    if (a.take_settings) {
      // The unit restarts its network: what follows on this connection is lost.
      session.finished = true;
      session.buffer.clear();
      apply_settings(ctx, connection.unit, a.settings, name());
    }
    send_answer(ctx, connection, std::string(a.bytes.begin(), a.bytes.end()));
  }
}

}  // namespace volm::sim
