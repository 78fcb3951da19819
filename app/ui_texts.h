// Fixed texts of the windows and dialogs (labels, frames, buttons, titles)
// that have only their English form in the code: looked up by that form,
// the English text when the catalogue has none.
#pragma once

#include <string>

namespace volm {

std::u16string ui_text(const char* english);

}  // namespace volm
