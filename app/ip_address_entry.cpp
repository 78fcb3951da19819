/*
 * Keeps the four number fields of the address entry and moves the caret, the selection and the
 * swallow flag in answer to each key, paste or direct placement the control reports. Typed digits
 * go through type_digit, which inserts the digit, clamps the field through clamp_current and may
 * move on by itself, arming swallow_separator_ so the next '.' or space is eaten. A real caret
 * move, Backspace, Delete, leaving the entry or a new digit ends that swallow. A clamp records the
 * typed number so take_clamped reports it once. set_text and text convert with the dotted-address
 * rules of ip_rules.
 */
#include "app/ip_address_entry.h"

#include <algorithm>

#include "app/ip_rules.h"
#include "app/wide_format.h"
#include "support/translate.h"

namespace volm {
namespace {

// Callers pass a char through unsigned char first, so bytes above 127 never turn negative before
// this comparison.
bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Only spaces, tabs and line breaks at either end are removed; blanks inside stay and make
// split_dotted refuse the text.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Four groups of one to three digits between dots; numbers above 255 are
// kept as typed so the caller can clamp them visibly.
bool split_dotted(std::string_view text, std::array<std::string, 4>* parts) {
  std::array<std::string, 4> out;
  std::size_t index = 0;
  for (char c : text) {
    if (c == '.') {
      // The index moves on only once the current group has a digit; reaching out.size() would open
      // a fifth group.
      if (out[index].empty() || ++index == out.size()) return false;
    } else if (is_digit(static_cast<unsigned char>(c)) && out[index].size() < 3) {
      out[index] += c;
    } else {
      return false;
    }
  }
  // The text needs exactly three dots and a non-empty last group; parts is written only when both
  // hold.
  if (index != out.size() - 1 || out[index].empty()) return false;
  *parts = out;
  return true;
}

}  // namespace

// parse_dotted is strict, so any text it refuses, one with blanks around it included, blanks all
// four fields. The numbers are written back by to_string, without leading zeros.
void ip_address_entry::set_text(std::string_view dotted) {
  ipv4_octets value{};
  if (!parse_dotted(dotted, &value)) {
    clear();
    return;
  }
  for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i] = std::to_string(value[i]);
  put_caret(0, 0);
}

void ip_address_entry::clear() {
  for (std::string& f : fields_) f.clear();
  put_caret(0, 0);
}

std::string ip_address_entry::text() const {
  if (is_blank()) return {};
  ipv4_octets value{};
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    value[i] = static_cast<std::uint8_t>(fields_[i].empty() ? 0 : std::stoi(fields_[i]));
  }
  return dotted_text(value);
}

bool ip_address_entry::is_blank() const {
  return std::all_of(fields_.begin(), fields_.end(), [](const std::string& f) { return f.empty(); });
}

// The field number is clamped into 0..3, so an out-of-range number reads the nearest field instead
// of indexing past the array.
const std::string& ip_address_entry::field_text(int field) const {
  return fields_[static_cast<std::size_t>(std::clamp(field, 0, FIELDS - 1))];
}

// Starts at the lower of caret and anchor and takes their distance as the length, so the result is
// empty when there is no selection.
std::string ip_address_entry::selected_text() const {
  const int from = std::min(caret_, anchor_);
  return current().substr(static_cast<std::size_t>(from),
                          static_cast<std::size_t>(std::max(caret_, anchor_) - from));
}

// Collapses the selection onto the caret and ends any pending swallow.
void ip_address_entry::put_caret(int field, int caret) {
  field_ = field;
  caret_ = caret;
  anchor_ = caret;
  swallow_separator_ = false;
}

// The anchor stays at 0 while the caret goes to the field's end, so the whole text is selected and
// the next digit replaces it. An empty field gets no selection.
void ip_address_entry::enter(int field) {
  put_caret(std::clamp(field, 0, FIELDS - 1), 0);
  caret_ = length();
}

// Values are clamped before the comparison, so a report past the field's end that lands on the
// present position counts as no move.
void ip_address_entry::place(int field, int caret, int anchor) {
  field = std::clamp(field, 0, FIELDS - 1);
  const int len = static_cast<int>(fields_[static_cast<std::size_t>(field)].size());
  caret = std::clamp(caret, 0, len);
  anchor = std::clamp(anchor, 0, len);
  // Only a real move ends the swallow: the control reports the caret
  // before every key, also when nothing moved it.
  if (field == field_ && caret == caret_ && anchor == anchor_) return;
  field_ = field;
  caret_ = caret;
  anchor_ = anchor;
  swallow_separator_ = false;
}

void ip_address_entry::leave() { swallow_separator_ = false; }

// Erases the range between caret and anchor and leaves the caret collapsed at its start; without a
// selection nothing happens.
void ip_address_entry::delete_selection() {
  if (!has_selection()) return;
  const int from = std::min(caret_, anchor_);
  current().erase(static_cast<std::size_t>(from), static_cast<std::size_t>(std::max(caret_, anchor_) - from));
  caret_ = anchor_ = from;
}

// Only the current field is checked, so callers set field_ first; paste walks all four fields this
// way. With at most three digits stoul never goes past 999. Example: "300" becomes "255" and
// clamped_value_ becomes 300. The caret and anchor collapse and stay within the new text.
void ip_address_entry::clamp_current() {
  if (current().empty()) return;
  const unsigned value = static_cast<unsigned>(std::stoul(current()));
  if (value <= FIELD_MAX) return;
  current() = std::to_string(FIELD_MAX);
  caret_ = anchor_ = std::min(caret_, length());
  clamped_ = true;
  clamped_value_ = value;
}

// Example: field 0 holds "19" with the caret at 2. Typing 2 gives "192", then field 1 is entered
// with its text selected and the swallow is armed, so a following '.' is eaten.
void ip_address_entry::type_digit(char digit) {
  delete_selection();
  if (length() >= DIGITS) {
    // A full field at its end: the digit belongs to the next field, as if
    // the automatic move had happened.
    if (caret_ < DIGITS || field_ + 1 >= FIELDS) return;
    enter(field_ + 1);
    // The next field was entered with its text selected, so its old text is replaced by the digit.
    delete_selection();
  }
  current().insert(static_cast<std::size_t>(caret_), 1, digit);
  caret_ = anchor_ = caret_ + 1;
  swallow_separator_ = false;
  // Clamping runs before the automatic move, so it applies to the field just typed.
  clamp_current();
  // Only a digit that completes the field at its end moves on; a third digit inserted in the
  // middle leaves the caret where it is.
  if (length() == DIGITS && caret_ == DIGITS && field_ + 1 < FIELDS) {
    enter(field_ + 1);
    swallow_separator_ = true;
  }
}

// A '.' right after the automatic move is eaten once. Otherwise an empty field or the last field
// keeps the caret, and any other field moves on to the next field with its text selected.
void ip_address_entry::separator() {
  if (swallow_separator_) {
    swallow_separator_ = false;
    return;
  }
  if (current().empty() || field_ + 1 >= FIELDS) return;
  enter(field_ + 1);
}

// Characters other than digits, '.' and space are ignored without changing any state.
void ip_address_entry::type(char32_t c) {
  if (is_digit(c)) {
    type_digit(static_cast<char>(c));
  } else if (c == U'.' || c == U' ') {
    separator();
  }
}

// low and high are the selection's ends before the key. Left at the start of a field, or with a
// selection reaching 0, enters the previous field selected; otherwise a selection collapses to its
// start or the caret steps back one. Right mirrors this toward the next field.
void ip_address_entry::press(ip_entry_key key) {
  const int low = std::min(caret_, anchor_);
  const int high = std::max(caret_, anchor_);
  switch (key) {
    case ip_entry_key::left:
      if (low == 0 && field_ > 0) return enter(field_ - 1);
      return put_caret(field_, has_selection() ? low : std::max(caret_ - 1, 0));
    case ip_entry_key::right:
      if (high == length() && field_ + 1 < FIELDS) return enter(field_ + 1);
      return put_caret(field_, has_selection() ? high : std::min(caret_ + 1, length()));
    // Home and End span the whole address, not just the current field.
    case ip_entry_key::home:
      return put_caret(0, 0);
    case ip_entry_key::end:
      return put_caret(FIELDS - 1, static_cast<int>(fields_.back().size()));
    // Backspace at a field's start only moves to the end of the previous field; nothing there is
    // deleted.
    case ip_entry_key::backspace:
      swallow_separator_ = false;
      if (has_selection()) return delete_selection();
      if (caret_ > 0) {
        current().erase(static_cast<std::size_t>(caret_ - 1), 1);
        caret_ = anchor_ = caret_ - 1;
        return;
      }
      if (field_ > 0) put_caret(field_ - 1, static_cast<int>(fields_[static_cast<std::size_t>(field_ - 1)].size()));
      return;
    // Delete never crosses into the next field; at the field's end it does nothing.
    case ip_entry_key::del:
      swallow_separator_ = false;
      if (has_selection()) return delete_selection();
      if (caret_ < length()) current().erase(static_cast<std::size_t>(caret_), 1);
      return;
  }
}

bool ip_address_entry::paste(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return false;
  std::array<std::string, 4> parts;
  if (split_dotted(text, &parts)) {
    fields_ = parts;
    // clamp_current works on field_, so each field is made current in turn; after several clamps
    // clamped_value_ holds only the last one.
    for (int f = 0; f < FIELDS; ++f) {
      field_ = f;
      clamp_current();
    }
    put_caret(FIELDS - 1, length());
    return true;
  }
  // Text that is neither a dotted address nor only digits, such as "1.2.3" or "12a", is refused
  // and the fields stay as they were.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return is_digit(static_cast<unsigned char>(c)); })) {
    return false;
  }
  for (char c : text) type_digit(c);
  return true;
}

// Non-digits are dropped and only the first three digits are kept, so "4x56 7" becomes "456". The
// caret goes to the field's end before clamping, so clamp_current sees the new field.
void ip_address_entry::replace_field(int field, std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (is_digit(static_cast<unsigned char>(c)) && digits.size() < DIGITS) digits += c;
  }
  field_ = std::clamp(field, 0, FIELDS - 1);
  current() = digits;
  put_caret(field_, length());
  clamp_current();
}

// Reading resets the flag, so each clamp is reported once; typed may be null when only the flag is
// wanted.
bool ip_address_entry::take_clamped(unsigned* typed) {
  const bool was = clamped_;
  if (was && typed) *typed = clamped_value_;
  clamped_ = false;
  return was;
}

std::u16string octet_clamped_text(unsigned typed) {
  return format_wide(tr_text("%u is above 255; the number was set to 255.",
                             u"%u is above 255; the number was set to 255."),
                     {typed});
}

}  // namespace volm
