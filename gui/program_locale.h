// Where the desktop program finds its translation catalogues.
#pragma once

#include <string>

namespace volm {

// The catalogue folder for a program in program_dir: <program_dir>/locale
// (a program run from the build tree), then <program_dir>/../share/locale
// (an installed program); a folder counts when it holds the Czech or German
// catalogue. Empty when neither does: the gettext library's default then.
std::string program_locale_dir(const std::string& program_dir);

// The language the catalogues are looked up in, as gettext chooses it: the
// first of LANGUAGE, else LC_ALL, LC_MESSAGES, LANG ("cs", "de_DE", ...;
// empty for none or "C").
std::string program_language();

// Loads the toolkit's own texts (standard buttons, file chooser) in that
// language when they are installed; the toolkit stays English otherwise.
void load_toolkit_translation();

}  // namespace volm
