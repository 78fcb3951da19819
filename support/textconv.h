// Conversions between the program's three text encodings: wide text
// (UTF-16 code units in char16_t, what the user sees), UTF-8 (message ids and
// texts exchanged with units) and code page 1250 (the narrow form).
//
// Every length handed to the core includes the terminator, so every output
// carries a converted terminator. Results are byte counts: positive when the
// whole text fitted, negative when a fixed output was too small and the text
// was cut (the cut text is still terminated), 0 on any failure, in which case
// a fixed output is left untouched. Illegal input is dropped one source code
// unit at a time and characters the target cannot express are dropped; both
// keep the conversion going. Allocated results are released with free().
#pragma once

#include <cstddef>

namespace volm {

// Converter names, in a fixed order. The wide entry is 16-bit little-endian
// UTF-16 without a byte-order mark, which is what char16_t text is here.
enum text_encoding : int { ENC_CP1250 = 0, ENC_WCHAR_T = 1, ENC_UTF8 = 2 };
inline constexpr const char* encoding_names[3] = {"CP1250", "UTF-16LE", "UTF-8"};

// Converts input_bytes bytes from one encoding to the other into the caller's
// buffer. A cut output is the longest prefix of whole characters that leaves
// room for the terminator (1 byte, or 2 for a 16-bit target); the terminator
// follows it and the rest of the buffer is zeroed. The negative result counts
// the bytes of that prefix and its terminator; a buffer too small for even
// the first character is left as an empty text.
int conv_fixed(const char* from, const char* to, const void* input, std::size_t input_bytes,
               void* output, std::size_t output_bytes);

// As conv_fixed into a new buffer that starts at 100 bytes and doubles as
// needed. *result receives the buffer only when at least one byte came out.
int conv_alloc(const char* from, const char* to, const void* input, std::size_t input_bytes,
               void** result);

// Number of code units before the terminator; 0 for null.
std::size_t wide_length(const char16_t* text);

// Fixed wrappers: a wide output's capacity is counted in wide characters,
// every other capacity in bytes. A null source gives 0.
int utf8_to_wide(const char* src, char16_t* out, std::size_t capacity_chars);
int wide_to_utf8(const char16_t* src, char* out, std::size_t capacity_bytes);
int utf8_to_cp1250(const char* src, char* out, std::size_t capacity_bytes);
int cp1250_to_utf8(const char* src, char* out, std::size_t capacity_bytes);
int wide_to_cp1250(const char16_t* src, char* out, std::size_t capacity_bytes);
int cp1250_to_wide(const char* src, char16_t* out, std::size_t capacity_chars);

// Allocating wrappers.
int utf8_to_wide_alloc(const char* src, char16_t** result);
int wide_to_utf8_alloc(const char16_t* src, char** result);
int utf8_to_cp1250_alloc(const char* src, char** result);
int cp1250_to_utf8_alloc(const char* src, char** result);
int wide_to_cp1250_alloc(const char16_t* src, char** result);
int cp1250_to_wide_alloc(const char* src, char16_t** result);

// Direct UTF-16 <-> UTF-8 copies that never drop anything: an unpaired
// surrogate or an illegal UTF-8 sequence becomes U+FFFD. The result is the
// number of code units produced (bytes for UTF-8, wide characters for UTF-16),
// terminator included, or 0 with nothing given out on a null argument or when
// memory runs out.
int utf8_dup_from_wide(const char16_t* src, char** result);
int wide_dup_from_utf8(const char* src, char16_t** result);

}  // namespace volm
