/*
 * Writes timestamped lines to a file opened with O_APPEND, looping until each line is fully
 * written.
 */
#include "sim/sim_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace volm::sim {

sim_log::~sim_log() {
  if (fd_ >= 0) ::close(fd_);
}

bool sim_log::open(const char* path) {
  // Reopening closes the earlier file and restarts the clock, so t= counts from the latest open.
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  start_ = std::chrono::steady_clock::now();
  return fd_ >= 0;
}

void sim_log::line(const std::string& text) {
  if (muted_) return;
  if (fd_ < 0) return;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start_);
  const std::string whole = text + " t=" + std::to_string(elapsed.count()) + "\n";
  std::size_t done = 0;
  while (done < whole.size()) {
    const ssize_t n = ::write(fd_, whole.data() + done, whole.size() - done);
    // A write interrupted by a signal is retried, and a short write continues from where it
    // stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk must not stop the units answering
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace volm::sim
