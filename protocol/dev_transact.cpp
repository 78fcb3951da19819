#include "protocol/dev_transact.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/result_codes.h"
#include "platform/sockets.h"
#include "protocol/byte_order.h"
#include "protocol/dev_frame.h"
#include "support/useful.h"

namespace volm {
namespace {

using detail::get_le16;
using detail::put_le16;

using frame_buffer = std::array<std::uint8_t, DEV_FRAME_MAX_SIZE>;

// Replies are polled for, not waited on, so a late reply is noticed within
// this many milliseconds.
constexpr int POLL_INTERVAL_MS = 100;

class socket_guard {
 public:
  explicit socket_guard(net::socket_t s) : socket_(s) {}
  ~socket_guard() {
    if (socket_ != net::no_socket) net::close_socket(socket_);
  }
  socket_guard(const socket_guard&) = delete;
  socket_guard& operator=(const socket_guard&) = delete;
  net::socket_t get() const { return socket_; }

 private:
  net::socket_t socket_;
};

// Returns the frame's size; the length has been checked to be sealable.
std::size_t build_request(frame_buffer& frame, std::uint16_t command, const void* payload,
                          std::size_t length) {
  std::uint8_t* p = frame.data();
  put_le16(p + DEV_FRAME_OFFSET_MAGIC, DEV_FRAME_MAGIC_REQUEST);
  put_le16(p + DEV_FRAME_OFFSET_RESERVED, 0);
  put_le16(p + DEV_FRAME_OFFSET_LENGTH, static_cast<std::uint16_t>(length));
  put_le16(p + DEV_FRAME_OFFSET_COMMAND, command);
  if (length > 0) std::memcpy(p + DEV_FRAME_OFFSET_PAYLOAD, payload, length);
  frame_seal(p);
  return length + DEV_FRAME_OVERHEAD;
}

bool is_answer(const std::uint8_t* data, std::size_t count, std::uint16_t command) {
  return count >= DEV_FRAME_OVERHEAD &&
         get_le16(data + DEV_FRAME_OFFSET_MAGIC) == DEV_FRAME_MAGIC_REPLY &&
         frame_check(data, count) && get_le16(data + DEV_FRAME_OFFSET_COMMAND) == command;
}

// The first datagram from the unit decides the exchange: either it is the
// answer, or whatever it carries in its command field is the unit's verdict.
int judge_datagram(const std::uint8_t* data, std::size_t count, std::uint16_t command, void* reply,
                   std::size_t reply_capacity, std::size_t* reply_length) {
  if (!is_answer(data, count, command)) {
    // A datagram too short to have a command field is plain invalid data.
    const unsigned status = count >= DEV_FRAME_HEADER_SIZE
                                ? get_le16(data + DEV_FRAME_OFFSET_COMMAND)
                                : DEV_STATUS_INVALID_DATA;
    return dev_status_to_result(status);
  }
  const std::size_t length = get_le16(data + DEV_FRAME_OFFSET_LENGTH);
  if (reply_length) *reply_length = length;
  if (reply) {
    if (reply_capacity < length) return RC_BUFFER_OVERFLOW;
    std::memcpy(reply, data + DEV_FRAME_OFFSET_PAYLOAD, length);
  }
  return RC_SUCCESS;
}

// Never sleeps past the deadline, so short time-outs stay short.
void sleep_before_next_poll(long double remaining_ms) {
  const auto ms = static_cast<int>(std::ceil(remaining_ms));
  std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(ms, 1, POLL_INTERVAL_MS)));
}

int wait_for_answer(net::socket_t s, net::ipv4_endpoint unit, std::uint16_t command, void* reply,
                    std::size_t reply_capacity, std::size_t* reply_length, int timeout_ms) {
  frame_buffer in{};
  const long double start = clock_ms();
  for (;;) {
    const long double remaining = static_cast<long double>(timeout_ms) - (clock_ms() - start);
    if (remaining <= 0) return RC_TIMEOUT;
    const int readable = net::poll_readable(s);
    if (readable < 0) return RC_INVALID_OPERATION;
    if (readable == 0) {
      sleep_before_next_poll(remaining);
      continue;
    }
    net::ipv4_endpoint source{};
    const long received = net::receive_from(s, in.data(), in.size(), &source);
    if (received < 0) continue;
    // Someone else's traffic on our port is no reason to give up waiting.
    if (source.addr != unit.addr || source.port != unit.port) continue;
    return judge_datagram(in.data(), static_cast<std::size_t>(received), command, reply,
                          reply_capacity, reply_length);
  }
}

}  // namespace

int dev_judge_reply(const std::uint8_t* data, std::size_t count, std::uint16_t command, void* reply,
                    std::size_t reply_capacity, std::size_t* reply_length) {
  return judge_datagram(data, count, command, reply, reply_capacity, reply_length);
}

int dev_transact(const char* host, std::uint16_t port, std::uint16_t command, const void* payload,
                 std::size_t payload_length, void* reply, std::size_t reply_capacity,
                 std::size_t* reply_length, int timeout_ms) {
  net::ipv4_endpoint unit{0, port};
  if (!host || !net::parse_ipv4(host, &unit.addr)) return RC_INVALID_PARAMETER;
  // A payload whose length is not a multiple of 4 cannot be sealed, and an
  // unsealed frame would only be thrown away by the unit.
  if ((payload_length != 0 && !payload) || payload_length > DEV_FRAME_MAX_PAYLOAD ||
      payload_length % 4 != 0) {
    return RC_INVALID_PARAMETER;
  }

  socket_guard sock(net::udp_socket());
  if (sock.get() == net::no_socket) return RC_OPEN_FAILED;

  frame_buffer request{};
  const std::size_t size = build_request(request, command, payload, payload_length);
  if (net::send_to(sock.get(), request.data(), size, unit) < 1) return RC_WRITE_FAULT;

  return wait_for_answer(sock.get(), unit, command, reply, reply_capacity, reply_length,
                         timeout_ms);
}

}  // namespace volm
