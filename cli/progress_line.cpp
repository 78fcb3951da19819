/*
 * Shows a busy line on a helper thread only when err is a terminal; otherwise no thread starts and
 * the destructor writes nothing. The thread redraws the line every 100 ms until the destructor
 * sets done_, joins the thread, and wipes the line with a carriage return and an erase-line
 * escape.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <chrono>

#include "platform/terminal.h"

namespace volm {

progress_line::progress_line(std::FILE* err, std::string text, unsigned expected_ms)
    : err_(err), text_(std::move(text)), expected_ms_(expected_ms) {
  if (!stream_is_terminal(err_)) return;
  thread_ = std::thread([this] { run(); });
}

progress_line::~progress_line() {
  if (!thread_.joinable()) return;
  done_ = true;
  thread_.join();
  std::fprintf(err_, "\r\033[K");
  std::fflush(err_);
}

void progress_line::run() {
  static const char spin[] = "|/-\\";
  const auto start = std::chrono::steady_clock::now();
  for (unsigned tick = 0; !done_; ++tick) {
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    if (expected_ms_ > 0) {
      // Elapsed time over the expected wait, capped. For example, 4500 ms of 30000 shows 15%, and
      // any wait past 30000 stays at 100%.
      const long long pct = std::min<long long>(ms * 100 / expected_ms_, 100);
      std::fprintf(err_, "\r%c %s %3lld%%", spin[tick % 4], text_.c_str(), pct);
    } else {
      std::fprintf(err_, "\r%c %s", spin[tick % 4], text_.c_str());
    }
    std::fflush(err_);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace volm
