// The search's connection tests, many at once from one thread: each unit is
// tried on its command port and, failing that, on the second port, with a
// non-blocking connect watched in one poll loop. Units are handed over while
// the reply window is still open, so the tests overlap the window.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace volm {

// How many connection attempts may be open at once: far below the usual
// limit of 1024 descriptors, and enough that a whole subnet of units that
// wait out their time-outs takes only a few rounds.
inline constexpr std::size_t PROBE_MAX_IN_FLIGHT = 256;

struct probe_ports {
  std::uint16_t main = 10001;
  std::uint16_t alt = 10011;
  unsigned timeout_ms = 350;
};

class probe_pool {
 public:
  explicit probe_pool(const probe_ports& ports, std::size_t max_in_flight = PROBE_MAX_IN_FLIGHT);
  ~probe_pool();
  probe_pool(const probe_pool&) = delete;
  probe_pool& operator=(const probe_pool&) = delete;

  // Queues the test of unit `id` at addr (network order); both_busy tells
  // online from in use when the command port accepts. Any thread may call.
  void submit(std::size_t id, std::uint32_t addr, bool both_busy);

  // Waits until every submitted test has ended. The status of each id
  // (STATUS_* of device_record.h; STATUS_NOT_EVALUATED for an id never
  // submitted), indexed by id.
  std::vector<int> finish();

 private:
  struct job {
    std::size_t id;
    std::uint32_t addr;
    bool both_busy;
  };
  struct attempt;

  void run();
  bool take_jobs(std::deque<attempt>& queue, bool idle);
  void start_attempts(std::deque<attempt>& queue, std::vector<attempt>& open);
  void watch_attempts(std::deque<attempt>& queue, std::vector<attempt>& open);
  void conclude(std::deque<attempt>& queue, attempt& a, bool connected);
  void record(std::size_t id, int status);

  const probe_ports ports_;
  const std::size_t max_in_flight_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<job> pending_;
  std::vector<int> statuses_;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace volm
