// Catalogue lookups through gettext. gettext hands back the very message id
// it was given when it has no translation, which is how "untranslated" is
// told apart from a translation that happens to read the same.
#include <libintl.h>

#include <clocale>
#include <initializer_list>

#include "support/catalogue_lookup.h"
#include "support/translate.h"

namespace volm::detail {

void catalogue_setup(const char* domain, const char* locale_dir, bool keep_locale) {
  if (!keep_locale) std::setlocale(LC_ALL, "");
  const char* current = textdomain(domain);  // null asks for the current one
  for (const char* d : {current, dialog_domain}) {
    if (!d) continue;
    if (locale_dir) bindtextdomain(d, locale_dir);
    bind_textdomain_codeset(d, "UTF-8");
  }
}

const char* catalogue_find(const char* domain, const char* id) {
  const char* found = domain ? dgettext(domain, id) : gettext(id);
  return found == id ? nullptr : found;
}

}  // namespace volm::detail
