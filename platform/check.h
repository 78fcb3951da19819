// Programming errors (a null connection, socket, port, count or CRC state)
// stop the program with a message naming the expression and the module, in
// every build type: carrying on would only corrupt memory later.
#pragma once

namespace volm::detail {
[[noreturn]] void check_failed(const char* expression, const char* file, int line);
}

#define VOLM_CHECK(expr) \
  ((expr) ? static_cast<void>(0) : ::volm::detail::check_failed(#expr, __FILE__, __LINE__))

// Names the given text rather than the C++ expression, for checks whose
// message is fixed ("size == 0 || buf").
#define VOLM_CHECK_NAMED(expr, text) \
  ((expr) ? static_cast<void>(0) : ::volm::detail::check_failed(text, __FILE__, __LINE__))
