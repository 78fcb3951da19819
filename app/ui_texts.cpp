#include "app/ui_texts.h"

#include "app/wide_format.h"
#include "support/translate.h"

namespace volm {

std::u16string ui_text(const char* english) {
  const std::u16string builtin = from_utf8(english);
  // The lookup hands back the built-in text itself when there is no
  // entry: copy it before it goes.
  return std::u16string(tr_text(english, builtin.c_str()));
}

}  // namespace volm
