// Where the desktop program finds its translation catalogues.
#pragma once

#include <string>

namespace volm {

// The catalogue folder for a program in program_dir: <program_dir>/locale
// (a program run from the build tree), then <program_dir>/../share/locale
// (an installed program); a folder counts when it holds the Czech or German
// catalogue. Empty when neither does: the gettext library's default then.
std::string program_locale_dir(const std::string& program_dir);

}  // namespace volm
