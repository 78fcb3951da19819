#include <time.h>

#include "platform/local_time.h"

namespace volm {

// localtime_s is the thread-safe form of the Microsoft C library; it refuses
// times before 1970 and after the year 3000 as invalid.
bool local_time(std::time_t t, std::tm* out) { return out && localtime_s(out, &t) == 0; }

}  // namespace volm
