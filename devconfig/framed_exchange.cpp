#include "devconfig/framed_exchange.h"

#include <cstring>

#include "comm/comfce.h"
#include "devconfig/tcp_session.h"
#include "platform/check.h"
#include "platform/result_codes.h"
#include "protocol/byte_order.h"
#include "protocol/dev_frame.h"

namespace volm {
namespace {

using detail::get_le16;
using detail::put_be16;
using detail::put_le16;

constexpr std::uint32_t connect_timeout_ms = 500;
constexpr std::uint32_t reply_timeout_ms = 500;

// Read sizes of the probe answers: what the units send back, byte exact,
// so that nothing of the answer is left over for the next exchange.
constexpr std::uint32_t dev_probe_reply_size = 76;
constexpr std::uint32_t net_probe_reply_size = 62;
constexpr std::uint32_t set_ip_reply_size = 12;
constexpr std::uint32_t get_baud_reply_size = 16;
constexpr std::uint32_t set_baud_reply_size = 12;

constexpr std::uint16_t plx4_set_ip_tag = 0xC70F;
constexpr std::size_t set_baud_payload_size = 4;

enum class framing { dev, net };

// One command frame of an operation and the size of its answer.
struct command_plan {
  framing kind;
  std::uint16_t command;
  const std::uint8_t* payload;
  std::uint16_t payload_length;
  std::uint32_t reply_size;
};

// One framed connection: whole frames out, exactly sized replies in.
class framed_session {
 public:
  framed_session(const char16_t* host, std::uint16_t port)
      : session_(host, port, session_settings()) {}

  int open() { return session_.open(); }

  // Sends the frame built in tx and reads exactly reply_size bytes into rx.
  int transact(std::uint32_t length, std::uint32_t reply_size, std::uint32_t* received) {
    comfce_st& c = session_.state();
    VOLM_CHECK(length <= c.tx_size && reply_size <= c.rx_size);
    return comfce_xfer(&c, c.tx, length, c.rx, reply_size, received, c.timeout);
  }

  std::uint8_t* tx() { return reinterpret_cast<std::uint8_t*>(session_.state().tx); }
  std::uint8_t* rx() { return reinterpret_cast<std::uint8_t*>(session_.state().rx); }

 private:
  static tcp_session_settings session_settings() {
    tcp_session_settings s;
    s.connect_timeout_ms = connect_timeout_ms;
    s.reply_timeout_ms = reply_timeout_ms;
    s.log_as_text = false;  // frames are binary: the log shows them in hexadecimal
    return s;
  }

  tcp_session session_;
};

// Builds and seals a request in `out`; returns its length. The net_frame
// header is written in the codec's working (little-endian) form, which its
// seal turns into network order.
std::uint32_t build_request(framing kind, std::uint16_t command, const std::uint8_t* payload,
                            std::uint16_t payload_length, std::uint8_t* out) {
  const bool dev = kind == framing::dev;
  put_le16(out + DEV_FRAME_OFFSET_MAGIC, dev ? DEV_FRAME_MAGIC_REQUEST : NET_FRAME_MAGIC_REQUEST);
  put_le16(out + (dev ? DEV_FRAME_OFFSET_RESERVED : NET_FRAME_OFFSET_RESERVED), 0);
  put_le16(out + (dev ? DEV_FRAME_OFFSET_LENGTH : NET_FRAME_OFFSET_LENGTH), payload_length);
  put_le16(out + DEV_FRAME_OFFSET_COMMAND, command);
  if (payload_length > 0) std::memcpy(out + DEV_FRAME_OFFSET_PAYLOAD, payload, payload_length);
  const int sealed = dev ? frame_seal(out) : net_frame_seal(out);
  VOLM_CHECK(sealed == 0);
  return static_cast<std::uint32_t>(payload_length + DEV_FRAME_OVERHEAD);
}

// True for a whole, intact reply frame of the given command. Only the
// `received` bytes are looked at; a net_frame header is left in working
// order by its check. A status word in the command field is just another
// wrong command here.
bool reply_accepted(framing kind, std::uint8_t* reply, std::uint32_t received,
                    std::uint16_t command) {
  if (received < DEV_FRAME_OVERHEAD) return false;
  if (kind == framing::dev) {
    if (get_le16(reply + DEV_FRAME_OFFSET_MAGIC) != DEV_FRAME_MAGIC_REPLY) return false;
    if (!frame_check(reply, received)) return false;
  } else if (!net_frame_check(reply, received)) {
    return false;
  }
  return get_le16(reply + DEV_FRAME_OFFSET_COMMAND) == command;
}

std::uint16_t reply_payload_length(framing kind, const std::uint8_t* reply) {
  return get_le16(reply +
                  (kind == framing::dev ? DEV_FRAME_OFFSET_LENGTH : NET_FRAME_OFFSET_LENGTH));
}

// One request and its checked answer: the communication error unchanged,
// 1006 for an answer that is not the expected frame.
int exchange(framed_session* session, framing kind, std::uint16_t command,
             const std::uint8_t* payload, std::uint16_t payload_length, std::uint32_t reply_size) {
  const std::uint32_t length = build_request(kind, command, payload, payload_length, session->tx());
  std::uint32_t received = 0;
  if (const int result = session->transact(length, reply_size, &received); result != 0) {
    return result;
  }
  return reply_accepted(kind, session->rx(), received, command) ? RC_SUCCESS : RC_FILE_INVALID;
}

// The common course: connect, drain, probe, the one command. When
// first_payload_byte is given, the answer must carry a payload and its first
// byte is stored there.
int run_framed(const char16_t* host, std::uint16_t port, const command_plan& plan,
               std::uint8_t* first_payload_byte) {
  framed_session session(host, port);
  if (const int opened = session.open(); opened != 0) return opened;
  const std::uint32_t probe_reply_size =
      plan.kind == framing::dev ? dev_probe_reply_size : net_probe_reply_size;
  if (const int probed = exchange(&session, plan.kind, DEV_CMD_PROBE, nullptr, 0, probe_reply_size);
      probed != 0) {
    return probed;
  }
  if (const int done = exchange(&session, plan.kind, plan.command, plan.payload,
                                plan.payload_length, plan.reply_size);
      done != 0) {
    return done;
  }
  if (first_payload_byte != nullptr) {
    // A frame without payload would leave only its checksum at the payload's
    // place.
    if (reply_payload_length(plan.kind, session.rx()) == 0) return RC_FILE_INVALID;
    *first_payload_byte = session.rx()[DEV_FRAME_OFFSET_PAYLOAD];
  }
  return RC_SUCCESS;
}

void put_addresses(const ip_settings* s, std::uint8_t* out) {
  std::memcpy(out + 4, s->ip, 4);
  std::memcpy(out + 8, s->mask, 4);
  std::memcpy(out + 12, s->gateway, 4);
}

}  // namespace

bool framed_reply_accepted(bool dev_framing, std::uint8_t* reply, std::uint32_t received,
                           std::uint16_t command) {
  return reply_accepted(dev_framing ? framing::dev : framing::net, reply, received, command);
}

void plx4_set_ip_payload(const ip_settings* s, std::uint8_t out[SET_IP_PAYLOAD_SIZE]) {
  VOLM_CHECK(s != nullptr && out != nullptr);
  put_be16(out, plx4_set_ip_tag);
  out[2] = s->dhcp;
  out[3] = 0;
  put_addresses(s, out);
}

void mota7_set_ip_payload(const ip_settings* s, std::uint8_t out[SET_IP_PAYLOAD_SIZE]) {
  VOLM_CHECK(s != nullptr && out != nullptr);
  out[0] = s->dhcp;
  out[1] = 0;
  out[2] = 0;
  out[3] = 0;
  put_addresses(s, out);
}

unsigned mota7_baud_index_of_code(unsigned code) {
  static constexpr unsigned index_of_code[] = {7, 8, 9, 10};
  return code < sizeof index_of_code / sizeof index_of_code[0] ? index_of_code[code] : 8;
}

std::uint8_t mota7_code_of_baud_index(unsigned index) {
  switch (index) {
    case 7:
      return 0;
    case 9:
      return 2;
    case 10:
      return 3;
    default:
      return 1;  // the units' own default rate
  }
}

int mota7_set_ip(const char16_t* host, std::uint16_t port, const ip_settings* s) {
  if (host == nullptr || s == nullptr) return RC_INVALID_HANDLE;
  std::uint8_t payload[SET_IP_PAYLOAD_SIZE];
  mota7_set_ip_payload(s, payload);
  return run_framed(host, port,
                    {framing::dev, DEV_CMD_SET_IP, payload, SET_IP_PAYLOAD_SIZE, set_ip_reply_size},
                    nullptr);
}

int plx4_set_ip(const char16_t* host, std::uint16_t port, const ip_settings* s) {
  if (host == nullptr || s == nullptr) return RC_INVALID_HANDLE;
  std::uint8_t payload[SET_IP_PAYLOAD_SIZE];
  plx4_set_ip_payload(s, payload);
  return run_framed(host, port,
                    {framing::net, DEV_CMD_SET_IP, payload, SET_IP_PAYLOAD_SIZE, set_ip_reply_size},
                    nullptr);
}

int mota7_get_baud(const char16_t* host, std::uint16_t port, serial_settings* rec) {
  if (host == nullptr || rec == nullptr) return RC_INVALID_HANDLE;
  std::uint8_t code = 0;
  const int result = run_framed(
      host, port, {framing::dev, DEV_CMD_GET_BAUD, nullptr, 0, get_baud_reply_size}, &code);
  if (result != 0) return result;
  rec->marker = 0;
  rec->baud_index = static_cast<std::uint8_t>(mota7_baud_index_of_code(code));
  rec->line_format = 0;
  rec->zero = 0;
  return RC_SUCCESS;
}

int mota7_set_baud(const char16_t* host, std::uint16_t port, const serial_settings* rec) {
  if (host == nullptr || rec == nullptr) return RC_INVALID_HANDLE;
  const std::uint8_t payload[set_baud_payload_size] = {mota7_code_of_baud_index(rec->baud_index), 0,
                                                       0, 0};
  return run_framed(
      host, port,
      {framing::dev, DEV_CMD_SET_BAUD, payload, set_baud_payload_size, set_baud_reply_size},
      nullptr);
}

}  // namespace volm
