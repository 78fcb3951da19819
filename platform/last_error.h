// A per-thread "last error" value, as the transports report it to callers
// that want more than a result code.
#pragma once

namespace volm {

int last_error();
void set_last_error(int code);

}  // namespace volm
