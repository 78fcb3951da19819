// The simulator's request log: one line per event, written with a single
// write() and so never seen half-done by a reader, and never buffered, so a
// test may read the file while the simulator runs. Each line ends with
// " t=<ms>", the milliseconds since the log was opened.
#pragma once

#include <chrono>
#include <string>

namespace volm::sim {

class sim_log {
 public:
  sim_log() = default;
  ~sim_log();
  sim_log(const sim_log&) = delete;
  sim_log& operator=(const sim_log&) = delete;

  // Opens (and empties) the log file; false when it cannot be created.
  bool open(const char* path);
  // Writes one line; the text carries no line end. Without an open file the
  // line is dropped.
  void line(const std::string& text);
  // While muted, lines are dropped (a flood of thousands logs a summary).
  void mute(bool on) { muted_ = on; }

 private:
  int fd_ = -1;
  bool muted_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace volm::sim
