// Shared by the device configuration tests: a scripted unit on 127.0.0.1
// that records every byte it receives, an independent rendering of the two
// device framings to build expected requests and scripted answers, and a
// table-driven runner that plays one operation against such a unit.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devconfig/serial_settings.h"
#include "platform/sockets.h"
#include "protocol/device_record.h"

namespace volm::test {

using bytes = std::vector<std::uint8_t>;

bytes text_bytes(const std::string& text);
bytes concat(std::initializer_list<bytes> parts);
std::string hex_upper(const bytes& data);

// --- The framings, written from their description, not from the codec ------

// Bitwise CRC-32/MPEG-2 (polynomial 0x04C11DB7, initial 0xFFFFFFFF, no
// reflection, no final XOR).
std::uint32_t crc_mpeg2(const std::uint8_t* data, std::size_t count);
// dev_frame: little-endian header (magic, reserved 0, length, command),
// payload, CRC fed word by word, each word's bytes in reverse, stored
// little-endian. The payload length must be a multiple of 4.
bytes dev_frame_bytes(std::uint16_t magic, std::uint16_t command, const bytes& payload);
// net_frame: big-endian header (magic, length, reserved 0, command),
// payload, CRC over everything after the magic, stored big-endian.
bytes net_frame_bytes(std::uint16_t magic, std::uint16_t command, const bytes& payload);

// --- The scripted unit -----------------------------------------------------

// Once `request_bytes` more bytes have arrived, the unit sends `reply`
// (nothing when it is empty).
struct peer_step {
  std::size_t request_bytes;
  bytes reply;
};

// Listens on 127.0.0.1 at a port the system picks, accepts one connection,
// plays the script and then keeps reading until the client closes. Gives up
// after a few seconds whatever happens, so a faulty client cannot hang a
// test.
class scripted_peer {
 public:
  explicit scripted_peer(std::vector<peer_step> script);
  ~scripted_peer();
  scripted_peer(const scripted_peer&) = delete;
  scripted_peer& operator=(const scripted_peer&) = delete;

  std::uint16_t port() const { return port_; }
  // Waits for the unit to finish (the client's close or the give-up time)
  // and returns every byte received.
  bytes finish();
  // After finish: whether the client closed the connection.
  bool client_closed() const { return closed_; }

 private:
  void serve();
  bool read_until(std::size_t total, long double deadline);

  std::vector<peer_step> script_;
  net::socket_t listener_ = net::no_socket;
  net::socket_t connection_ = net::no_socket;
  std::uint16_t port_ = 0;
  bytes received_;
  std::atomic<bool> closed_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A port on 127.0.0.1 that refuses connections: bound, never listening.
class refusing_port {
 public:
  refusing_port();
  ~refusing_port();
  refusing_port(const refusing_port&) = delete;
  refusing_port& operator=(const refusing_port&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  net::socket_t socket_ = net::no_socket;
  std::uint16_t port_ = 0;
};

// --- One operation against a scripted unit --------------------------------

enum class op {
  ozu_set_ip,
  ozu_read_baud,
  mota7_set_ip,
  plx4_set_ip,
  mota7_get_baud,
  mota7_set_baud
};
const char* op_name(op o);

// Static 192.168.1.50, mask 255.255.255.0, gateway 192.168.1.1, as values
// the operations send; nothing is ever sent to these addresses.
ip_settings example_settings();

struct op_case {
  const char* name;
  op operation;
  std::vector<peer_step> script;
  int expected_result;
  bytes expected_request;        // every byte the unit must have received
  serial_settings record_in{};   // the baud operations' record before ...
  serial_settings record_out{};  // ... and after the call
};

struct outcome {
  int result = -1;
  bytes received;
  bool client_closed = false;
  double elapsed_ms = 0;
  serial_settings record{};
};

// Names the case in gtest's messages instead of a dump of its bytes.
void PrintTo(const op_case& c, std::ostream* os);
// Test names of parameterised cases.
std::string case_name(const ::testing::TestParamInfo<op_case>& param);

// Calls the operation on 127.0.0.1 and the given port.
int call_operation(op o, std::uint16_t port, serial_settings* record);
// Plays the case against a fresh scripted unit.
outcome run_case(const op_case& c);
// The common checks of a case: result, the exact request bytes, the close
// and the record.
void check_outcome(const op_case& c, const outcome& o);

}  // namespace volm::test
