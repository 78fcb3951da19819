#include "platform/local_time.h"

namespace volm {

// localtime_r fills the caller's record, so threads share no conversion state.
bool local_time(std::time_t t, std::tm* out) { return out && localtime_r(&t, out) != nullptr; }

}  // namespace volm
