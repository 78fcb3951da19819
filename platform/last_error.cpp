/*
 * Keeps one error code per thread, starting at 0 on every thread.
 */
#include "platform/last_error.h"

namespace volm {
namespace {
thread_local int g_last_error = 0;
}

int last_error() { return g_last_error; }
void set_last_error(int code) { g_last_error = code; }

}  // namespace volm
