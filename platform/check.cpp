/*
 * Backs VOLM_CHECK: writes the failed expression, file and line to stderr, then aborts the
 * process.
 */
#include "platform/check.h"

#include <cstdio>
#include <cstdlib>

namespace volm::detail {

void check_failed(const char* expression, const char* file, int line) {
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace volm::detail
