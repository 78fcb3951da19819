// The system's side of the text lookups (support/translate.h): gettext on
// POSIX, our own catalogue reader on Windows. Internal to the support layer.
#pragma once

namespace volm::detail {

// Start-up as tr_setup describes it.
void catalogue_setup(const char* domain, const char* locale_dir, bool keep_locale);

// The UTF-8 translation of the UTF-8 message id in the domain (null: the
// default domain), or null when there is none. A translation stays valid for
// the life of the process.
const char* catalogue_find(const char* domain, const char* id);

}  // namespace volm::detail
