// Small shared routines: the millisecond clock, hexadecimal and escaped
// renderings, hexadecimal parsing, multi-strings, wildcard matching and a
// backward byte search.
#pragma once

#include <cstddef>

namespace volm {

// Monotonic millisecond clock. clock_init() sets the scale once at start-up
// (1 on success); clock_ms() is a reading with an arbitrary origin, so only
// differences of readings mean anything.
int clock_init();
long double clock_ms();

// Renderings handed to the caller in a malloc'ed buffer released with free().
// A length of -1 takes the input's own NUL-terminated length.
// Result: 0, 6 (null input or result pointer) or 14 (out of memory).
int hex_encode_alloc(const void* bytes, std::ptrdiff_t length, char** result);
int escape_alloc(const void* bytes, std::ptrdiff_t length, char** result);

// Hexadecimal digits after leading spaces, up to the first other character;
// wraps at 32 bits; 0 for a null text or no digits. The _n form never reads
// past the given number of characters.
unsigned hex_to_uint(const char* text);
unsigned hex_to_uint_n(const char* text, std::size_t length);

// The n-th (0-based) string of a list of NUL-terminated strings ended by an
// empty string; the final empty string when there are fewer; null for null.
const char16_t* multistring_at(const char16_t* list, unsigned n);

// 1 when the text matches the pattern ("*" any run, "?" one character),
// compared exactly; later segments are never retried at a later occurrence
// of an earlier one.
int wildcard_match(const char16_t* pattern, const char16_t* text);

// Address of the last occurrence of the byte within the first length bytes,
// or null.
const unsigned char* find_last_byte(const void* buffer, int byte, std::size_t length);

}  // namespace volm
