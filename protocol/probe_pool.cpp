#include "protocol/probe_pool.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/result_codes.h"
#include "platform/sockets.h"
#include "protocol/device_record.h"

namespace volm {
namespace {

using steady = std::chrono::steady_clock;

// New units are picked up at least this often while attempts are open.
constexpr unsigned MAX_POLL_MS = 10;

}  // namespace

// One connection attempt: a unit on one of its two ports.
struct probe_pool::attempt {
  job unit;
  bool on_alt = false;
  net::socket_t s = net::no_socket;
  steady::time_point deadline{};
};

probe_pool::probe_pool(const probe_ports& ports, std::size_t max_in_flight)
    : ports_(ports), max_in_flight_(std::max<std::size_t>(1, max_in_flight)) {
  thread_ = std::thread([this] { run(); });
}

probe_pool::~probe_pool() {
  if (thread_.joinable()) finish();
}

void probe_pool::submit(std::size_t id, std::uint32_t addr, bool both_busy) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    pending_.push_back({id, addr, both_busy});
  }
  wake_.notify_one();
}

std::vector<int> probe_pool::finish() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    closing_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> hold(mutex_);
  return statuses_;
}

void probe_pool::record(std::size_t id, int status) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (statuses_.size() <= id) statuses_.resize(id + 1, STATUS_NOT_EVALUATED);
  statuses_[id] = status;
}

// Moves newly submitted units into the queue. When idle (nothing open,
// nothing queued) it waits for one. False once closing and nothing is left.
bool probe_pool::take_jobs(std::deque<attempt>& queue, bool idle) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (idle) wake_.wait(hold, [this] { return closing_ || !pending_.empty(); });
  const bool any = !pending_.empty();
  while (!pending_.empty()) {
    queue.push_back(attempt{pending_.front()});
    pending_.pop_front();
  }
  return !(idle && closing_ && !any);
}

namespace {

enum class start_result { pending, connected, failed, no_descriptor };

// Starts a non-blocking connect to addr:port into *out.
start_result start_connect(net::socket_t* out, std::uint32_t addr, std::uint16_t port) {
  const net::socket_t s = net::tcp_socket();
  if (s == net::no_socket) return start_result::no_descriptor;
  if (net::set_nonblocking(s, true) != 0) {
    net::close_socket(s);
    return start_result::failed;
  }
  *out = s;
  if (net::connect_ipv4(s, {addr, port}) == 0) return start_result::connected;
  if (net::socket_error() == RC_WSA_WOULDBLOCK) return start_result::pending;
  return start_result::failed;  // refused or unreachable at once
}

}  // namespace

// Ends one attempt: a unit that connected has its status; one that did not
// tries its second port next, or is unreachable after it.
void probe_pool::conclude(std::deque<attempt>& queue, attempt& a, bool connected) {
  if (a.s != net::no_socket) net::close_socket(a.s);
  a.s = net::no_socket;
  if (connected) {
    const bool in_use = a.on_alt || a.unit.both_busy;
    record(a.unit.id, in_use ? STATUS_IN_USE : STATUS_ONLINE);
  } else if (!a.on_alt) {
    queue.push_front(attempt{a.unit, true});
  } else {
    record(a.unit.id, STATUS_UNREACHABLE);
  }
}

void probe_pool::start_attempts(std::deque<attempt>& queue, std::vector<attempt>& open) {
  while (open.size() < max_in_flight_ && !queue.empty()) {
    attempt a = queue.front();
    queue.pop_front();
    const std::uint16_t port = a.on_alt ? ports_.alt : ports_.main;
    switch (start_connect(&a.s, a.unit.addr, port)) {
      case start_result::pending:
        a.deadline = steady::now() + std::chrono::milliseconds(ports_.timeout_ms);
        open.push_back(a);
        break;
      case start_result::connected:
        conclude(queue, a, true);
        break;
      case start_result::failed:
        conclude(queue, a, false);
        break;
      case start_result::no_descriptor:
        // Out of descriptors: wait for open attempts to give theirs back;
        // with none open, this port cannot be tested.
        if (open.empty()) {
          conclude(queue, a, false);
        } else {
          queue.push_front(a);
          return;
        }
        break;
    }
  }
}

void probe_pool::watch_attempts(std::deque<attempt>& queue, std::vector<attempt>& open) {
  std::vector<net::poll_entry> entries(open.size());
  auto earliest = open.front().deadline;
  for (std::size_t i = 0; i < open.size(); ++i) {
    entries[i].s = open[i].s;
    entries[i].want_connect = true;
    earliest = std::min(earliest, open[i].deadline);
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(earliest - steady::now());
  const unsigned wait = static_cast<unsigned>(
      std::clamp<long long>(left.count() + 1, 0, static_cast<long long>(MAX_POLL_MS)));
  if (net::poll_sockets(entries.data(), entries.size(), wait) < 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
  const auto now = steady::now();
  std::vector<attempt> still_open;
  still_open.reserve(open.size());
  for (std::size_t i = 0; i < open.size(); ++i) {
    if (entries[i].ready) {
      conclude(queue, open[i], net::poll_connected(open[i].s) == 1);
    } else if (now >= open[i].deadline) {
      conclude(queue, open[i], false);
    } else {
      still_open.push_back(open[i]);
    }
  }
  open.swap(still_open);
}

void probe_pool::run() {
  std::deque<attempt> queue;
  std::vector<attempt> open;
  while (take_jobs(queue, open.empty() && queue.empty())) {
    start_attempts(queue, open);
    if (!open.empty()) watch_attempts(queue, open);
  }
}

}  // namespace volm
