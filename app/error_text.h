// The texts of the result codes a user can meet, looked up in the
// translation catalogue (English built-in texts otherwise).
#pragma once

#include <string>

namespace volm {

// The text of a result code, or an empty text for a code without one
// (0 included).
std::u16string error_text(int code);

// The operation's own failure sentence, then one blank and the code's text
// when it has one.
std::u16string failure_with_code(const std::u16string& sentence, int code);

}  // namespace volm
