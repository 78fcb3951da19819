// Fake units on 127.0.0.1 for the serial settings and identity tests: a UDP
// unit answering device frames, a web server answering block requests, and
// a TCP port that starts accepting connections only after a while (a unit
// coming back from a restart). Each records what it received and when, so a
// test can check the order and the spacing of the requests.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devconfig_test_support.h"
#include "platform/sockets.h"

namespace volm::test::fakes {

// --- UDP unit ----------------------------------------------------------------

struct datagram {
  std::uint16_t command = 0;
  bytes payload;  // as far as the frame's length field and the datagram reach
};

// Answers every datagram with what the responder returns for it (nothing
// when that is empty). index counts datagrams from 0.
class udp_unit {
 public:
  using responder = std::function<bytes(const datagram& request, std::size_t index)>;
  explicit udp_unit(responder answer);
  ~udp_unit();
  udp_unit(const udp_unit&) = delete;
  udp_unit& operator=(const udp_unit&) = delete;

  std::uint16_t port() const { return port_; }
  std::vector<datagram> received() const;

 private:
  void serve();

  responder answer_;
  net::socket_t socket_ = net::no_socket;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<datagram> received_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A unit's reply frame (magic 0x98E1) with the command and payload.
bytes unit_reply(std::uint16_t command, const bytes& payload);

// --- Web server of block requests ----------------------------------------------

struct http_request {
  std::string method;  // "GET" or "POST"
  unsigned block = 0;  // from "/%04X.b2"
  std::string body;    // the hexadecimal text as sent
  long double at_ms = 0;
};

// One connection per request, answered with the responder's whole response
// text and closed. index counts requests from 0.
class http_unit {
 public:
  using responder = std::function<std::string(const http_request& request, std::size_t index)>;
  explicit http_unit(responder answer);
  ~http_unit();
  http_unit(const http_unit&) = delete;
  http_unit& operator=(const http_unit&) = delete;

  std::uint16_t port() const { return port_; }
  std::vector<http_request> requests() const;

 private:
  void serve();
  void handle(net::socket_t connection);

  responder answer_;
  net::socket_t listener_ = net::no_socket;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<http_request> requests_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// "HTTP/1.0 200 OK", a blank line and the body.
std::string http_ok(const std::string& body);
// The answer to a POST: the word's two bytes low byte first, in hexadecimal
// (the block number for success, a unit status otherwise).
std::string http_word(unsigned word);
// The answer to a GET: the bytes in hexadecimal.
std::string http_bytes(const bytes& data);

// "METHOD XXXX" for each request, for comparing the order at a glance.
std::vector<std::string> request_lines(const std::vector<http_request>& requests);

// --- A unit coming back --------------------------------------------------------

// Refuses connections until after_ms have passed since construction, then
// accepts (and at once closes) every connection. A negative after_ms never
// accepts.
class late_listener {
 public:
  explicit late_listener(long after_ms);
  ~late_listener();
  late_listener(const late_listener&) = delete;
  late_listener& operator=(const late_listener&) = delete;

  std::uint16_t port() const { return port_; }
  long double started_ms() const { return started_; }
  // A moment no later than the start of listening; 0 before that.
  long double listening_from() const { return listening_from_.load(); }
  // When each accepted connection was taken (a busy machine may take it a
  // while after the client made it).
  std::vector<long double> accepted_at() const;
  // accepted_at once it holds at least n entries, or after limit_ms.
  std::vector<long double> wait_for_accepts(std::size_t n, long double limit_ms) const;

 private:
  void serve();

  long after_ms_;
  long double started_ = 0;
  std::atomic<double> listening_from_{0};
  net::socket_t socket_ = net::no_socket;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<long double> accepted_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// 127.0.0.1 in network order.
std::uint32_t loopback();

}  // namespace volm::test::fakes
