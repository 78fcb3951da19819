// Every result code the user can meet with its English text, and a few
// codes that have none: the table both the plain and the translated result
// text tests walk.
#pragma once

namespace volm {

struct code_case {
  int code;
  const char16_t* english;  // empty: the code has no text
};

inline constexpr code_case RESULT_CODE_TEXTS[] = {
    {2, u"Connection failed."},
    {5, u"Access denied."},
    {6, u"Invalid handle."},
    {13, u"Invalid data."},
    {14, u"Out of memory."},
    {29, u"Write failed."},
    {87, u"Invalid parameter."},
    {110, u"Connection failed."},
    {111, u"Buffer overflow."},
    {124, u"Invalid mode."},
    {170, u"Device is in use or busy."},
    {206, u"Invalid range."},
    {997, u"Operation pending."},
    {1006, u"Connection failed."},
    {1460, u"Timeout."},
    {4317, u"Operation failed."},
    {0, u""},
    {1, u""},
    {1229, u""},
    {-1, u""},
};

}  // namespace volm
