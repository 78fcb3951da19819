// Reading CSV as RFC 4180 writes it: fields separated by commas, records by
// CRLF (a bare LF is taken too), a field in double quotes may hold commas,
// quotes (doubled) and line breaks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace volm {

struct csv_record {
  int line = 0;  // the line it starts on, from 1
  std::vector<std::string> fields;
};

// The records of text; empty lines are skipped. False, with why naming the
// line, for a quote left open or text after a closing quote.
bool parse_csv(std::string_view text, std::vector<csv_record>* out, std::string* why);

}  // namespace volm
