/*
 * Decides which list positions the view shows and in what order, from a filter text and a sort
 * column. visible_order walks the list by position through device_at and keeps the positions whose
 * record passes unit_matches_filter. It then stable-sorts those positions by the column's key, so
 * positions rather than records come back. Matching and text keys fold only ASCII a-z to upper
 * case, so other letters compare as they are.
 */
#include "app/device_view_order.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "app/device_rows.h"
#include "app/ip_rules.h"
#include "app/wide_format.h"

namespace volm {
namespace {

char16_t folded(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

std::u16string fold(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = folded(c);
  return out;
}

bool is_hex(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// The hexadecimal digits of a MAC as typed in a common notation, or empty
// when the text is none: pairs with ':' or '-', groups of four with '.'
// (a last group still being typed may be shorter), or bare digits.
std::u16string mac_digits(std::u16string_view text) {
  std::u16string digits;
  bool dots = false;
  bool other_separators = false;
  std::size_t group = 0;
  for (char16_t c : text) {
    if (is_hex(c)) {
      digits += folded(c);
      ++group;
    } else if (c == u':' || c == u'-') {
      other_separators = true;
      // A colon or dash resets the group without checking its size, so "0:01a" still yields
      // "001A".
      group = 0;
    } else if (c == u'.') {
      // A dot may only close a group of exactly four digits. "001a.2b3c" gives "001A2B3C", while
      // "00.1a" gives empty.
      if (group != 4) return {};
      dots = true;
      group = 0;
    } else {
      return {};
    }
  }
  // Dots mixed with colons or dashes are no MAC notation.
  if (dots && other_separators) return {};
  return digits;
}

std::u16string_view trimmed(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

// The numeric value of a dotted address; text that is none sorts after all.
std::uint64_t ip_key(const device_record& rec) {
  ipv4_octets a{};
  // Unparsable text gets 2^32, one above the largest address value, so it sorts after every
  // address.
  if (!parse_dotted(to_utf8(rec.ip_text), &a)) return std::uint64_t{1} << 32;
  return std::uint64_t{a[0]} << 24 | std::uint64_t{a[1]} << 16 | std::uint64_t{a[2]} << 8 | a[3];
}

// A's key before B's for the column; false when equal.
bool key_less(const device_record& a, const device_record& b, int column) {
  switch (column) {
    case 1:
      return ip_key(a) < ip_key(b);
    case 2:
      return fold(a.mac_text) < fold(b.mac_text);
    case 3:
      return fold(row_id_text(a)) < fold(row_id_text(b));
    case 4:
      // Note sorts by the status number first and by the folded note text only among equal
      // statuses.
      return std::make_tuple(a.status, fold(row_note_text(a))) <
             std::make_tuple(b.status, fold(row_note_text(b)));
    default:
      return false;  // the search order
  }
}

}  // namespace

bool unit_matches_filter(const device_record& rec, std::u16string_view filter) {
  filter = trimmed(filter);
  // A filter of nothing but blanks matches every unit.
  if (filter.empty()) return true;
  const std::u16string needle = fold(filter);
  for (const std::u16string& field : {std::u16string(rec.ip_text), std::u16string(rec.mac_text),
                                      std::u16string(rec.name_text), row_id_text(rec),
                                      row_note_text(rec)}) {
    if (fold(field).find(needle) != std::u16string::npos) return true;
  }
  // When no field contains the text as typed, the typed MAC is reduced to its digits and searched
  // in the folded MAC text. For example, "00-1a-2b" becomes "001A2B".
  const std::u16string digits = mac_digits(filter);
  return !digits.empty() && fold(rec.mac_text).find(digits) != std::u16string::npos;
}

std::vector<long> visible_order(shared_list* devices, const list_view_options& options) {
  std::vector<long> order;
  // The loop ends at the first position device_at rejects, which is the list's end.
  for (long r = 0; const device_record* rec = device_at(devices, r); ++r) {
    if (unit_matches_filter(*rec, options.filter)) order.push_back(r);
  }
  // SORT_NONE, column 0 and out-of-range columns all keep the search order. Of these, only column
  // 0 honours descending, by reversing that order.
  if (options.sort_column <= 0 || options.sort_column >= LIST_COLUMNS) {
    if (options.sort_column == 0 && options.descending) std::reverse(order.begin(), order.end());
    return order;
  }
  std::stable_sort(order.begin(), order.end(), [&](long x, long y) {
    const device_record& a = *device_at(devices, x);
    const device_record& b = *device_at(devices, y);
    // Descending swaps the operands rather than negating the result, so equal keys still compare
    // false. The stable sort then keeps the search order among them.
    return options.descending ? key_less(b, a, options.sort_column)
                              : key_less(a, b, options.sort_column);
  });
  return order;
}

}  // namespace volm
