// A unit's web server on 127.0.0.1 for the block transfer tests: it accepts
// one connection, reads one HTTP request (up to the blank line, then as many
// body bytes as its Content-Length says), answers as told and records what
// it received. The scripted unit of devconfig_test_support.h needs the
// request's size up front and can neither close nor stream, hence this one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sockets.h"

namespace volm::test {

// What the server does once the whole request has arrived.
struct http_behaviour {
  std::string reply;         // sent in one piece (nothing when empty)
  bool close_after = false;  // closes its side after the reply
  bool stream = false;       // after the reply, sends filler until the client goes
  // Sent after the reply, each after its pause (ms): an answer in pieces.
  std::vector<std::pair<unsigned, std::string>> later = {};
};

class http_peer {
 public:
  explicit http_peer(http_behaviour behaviour);
  ~http_peer();
  http_peer(const http_peer&) = delete;
  http_peer& operator=(const http_peer&) = delete;

  std::uint16_t port() const { return port_; }
  // Waits for the session to end (the client's close, or the give-up time
  // of a few seconds) and returns every byte received.
  std::string finish();
  // Ends the session at once, without waiting for a client.
  void stop();
  // After finish or stop: whether a client connected at all (accepted, or
  // still waiting in the listen queue).
  bool client_connected() const;
  // After finish: whether the client closed the connection.
  bool client_closed() const { return closed_; }
  // After finish: bytes sent, reply and filler together.
  std::size_t bytes_sent() const { return sent_; }

 private:
  void serve();
  bool read_request(long double deadline);
  bool wait_for_bytes(long double deadline);
  void stream_filler(long double deadline);
  void read_until_close(long double deadline);

  http_behaviour behaviour_;
  net::socket_t listener_ = net::no_socket;
  net::socket_t connection_ = net::no_socket;
  std::uint16_t port_ = 0;
  std::string received_;
  std::atomic<bool> accepted_{false};
  std::atomic<bool> closed_{false};
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  std::thread thread_;
};

}  // namespace volm::test
