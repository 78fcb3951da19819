// The terminal's busy note: one line on stderr with a spinner, the text and,
// when the length of the wait is known, how far it has got. Nothing is shown
// when stderr is not a terminal; the line is wiped when the wait ends.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace volm {

class progress_line {
 public:
  // expected_ms 0: a spinner without a percentage.
  progress_line(std::FILE* err, std::string text, unsigned expected_ms);
  ~progress_line();
  progress_line(const progress_line&) = delete;
  progress_line& operator=(const progress_line&) = delete;

 private:
  void run();

  std::FILE* err_;
  std::string text_;
  unsigned expected_ms_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace volm
