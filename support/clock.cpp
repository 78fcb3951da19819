// The millisecond clock on the platform's monotonic clock. Its resolution is
// far below a millisecond, which is all the time-outs need.
#include <chrono>

#include "support/useful.h"

namespace volm {

int clock_init() { return std::chrono::steady_clock::is_steady ? 1 : 0; }

long double clock_ms() {
  using namespace std::chrono;
  auto since = steady_clock::now().time_since_epoch();
  return static_cast<long double>(duration_cast<nanoseconds>(since).count()) / 1.0e6L;
}

}  // namespace volm
