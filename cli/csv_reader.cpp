#include "cli/csv_reader.h"

namespace volm {

bool parse_csv(std::string_view text, std::vector<csv_record>* out, std::string* why) {
  out->clear();
  csv_record record;
  std::string field;
  int line = 1;
  record.line = 1;
  bool quoted = false;      // inside a quoted field
  bool was_quoted = false;  // the field was quoted and has been closed
  bool any = false;         // the record has content
  auto end_field = [&] {
    record.fields.push_back(field);
    field.clear();
    was_quoted = false;
  };
  auto end_record = [&] {
    if (any) {
      end_field();
      out->push_back(record);
    }
    record = csv_record{};
    field.clear();
    was_quoted = false;
    any = false;
    record.line = line;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
        was_quoted = true;
      } else {
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n' || c == '\r') {
      ++line;
      end_record();
      continue;
    }
    any = true;
    if (c == ',') {
      end_field();
    } else if (c == '"' && field.empty() && !was_quoted) {
      quoted = true;
    } else if (was_quoted) {
      *why = "line " + std::to_string(line) + ": text after a closing quote";
      return false;
    } else {
      field += c;
    }
  }
  if (quoted) {
    *why = "line " + std::to_string(record.line) + ": a quote is not closed";
    return false;
  }
  end_record();
  return true;
}

}  // namespace volm
