// What an IPv4 address entry does with each key, without a toolkit: four
// number fields of at most three digits, the field with the caret, the caret
// and the selection in it. The desktop control shows this state and hands
// every key to it, so what is typed is exactly what the entry holds.
//
// The rules are those technicians know from the common address controls:
// a field entered by Tab, by '.', by the automatic move after its third
// digit or by the arrow keys has its whole text selected, so typing
// replaces it; a '.' or space right after the automatic move is swallowed;
// a '.' in an empty field does nothing; Backspace at the start of a field
// goes back to the field before; a pasted dotted address fills all four
// fields; a number above 255 becomes 255, and the entry says so.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace volm {

enum class ip_entry_key { left, right, home, end, backspace, del };

class ip_address_entry {
 public:
  static constexpr int FIELDS = 4;
  static constexpr int DIGITS = 3;
  static constexpr int FIELD_MAX = 255;

  // A dotted address of four numbers 0-255 fills the fields; anything else
  // leaves them blank. The caret goes to the start of the first field.
  void set_text(std::string_view dotted);
  void clear();
  // "a.b.c.d" with an empty field read as 0; "" when every field is empty.
  std::string text() const;
  bool is_blank() const;

  const std::string& field_text(int field) const;
  int field() const { return field_; }
  int caret() const { return caret_; }
  // The other end of the selection; equal to the caret when none.
  int anchor() const { return anchor_; }
  bool has_selection() const { return anchor_ != caret_; }
  std::string selected_text() const;

  // The field is entered as a whole: its text selected.
  void enter(int field);
  // The caret (and selection) put somewhere by the user directly, e.g. by
  // a click; out-of-range values are brought into range.
  void place(int field, int caret, int anchor);
  // The entry lost the focus: a pending swallow of a separator ends.
  void leave();

  // A typed character. Digits go in, '.' and ' ' move on, anything else is
  // dropped.
  void type(char32_t c);
  void press(ip_entry_key key);
  // A pasted text: a dotted address (blanks around it allowed) fills all
  // four fields; digits are typed; anything else is refused (false).
  bool paste(std::string_view text);
  void delete_selection();
  // A field's text changed outside the keys above (an input method, say):
  // only its first three digits are kept, clamped to 255.
  void replace_field(int field, std::string_view text);

  // Whether a number was clamped to 255 since the last call, and the
  // number typed then.
  bool take_clamped(unsigned* typed = nullptr);

 private:
  std::string& current() { return fields_[static_cast<std::size_t>(field_)]; }
  const std::string& current() const { return fields_[static_cast<std::size_t>(field_)]; }
  int length() const { return static_cast<int>(current().size()); }
  void put_caret(int field, int caret);
  void type_digit(char digit);
  void separator();
  void clamp_current();

  std::array<std::string, FIELDS> fields_;
  int field_ = 0;
  int caret_ = 0;
  int anchor_ = 0;
  // The last key moved on by itself after a third digit.
  bool swallow_separator_ = false;
  bool clamped_ = false;
  unsigned clamped_value_ = 0;
};

// The note shown when a typed number was clamped: "%u is above 255; the
// number was set to 255."
std::u16string octet_clamped_text(unsigned typed);

}  // namespace volm
