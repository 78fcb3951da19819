// The calendar time of the local time zone, safe on any thread.
#pragma once

#include <ctime>

namespace volm {

// false when the time cannot be expressed.
bool local_time(std::time_t t, std::tm* out);

}  // namespace volm
