// Lookup of user-visible texts in the translation catalogue.
//
// Every fixed text exists as an ASCII message id and a built-in wide text of
// the same wording. The catalogue holds UTF-8 translations; a translation is
// handed out as UTF-16 text that stays valid for the life of the process.
// Without a translation (or without a catalogue) the caller's own text is
// handed back, the very same pointer, so English is what is shown.
#pragma once

namespace volm {

// Domain of the dialog texts looked up by tr_dialog.
inline constexpr const char* dialog_domain = "zedura_zize";

// Start-up: unless keep_locale is set, adopts the user's locale
// (setlocale(LC_ALL, "")); makes domain the default domain, binds it (and the
// dialog domain) to locale_dir and asks for UTF-8 translations whatever the
// locale's charset. A null domain keeps the current default domain; a null
// directory leaves the bindings alone. Without this call the gettext
// library's defaults apply.
void tr_setup(const char* domain, const char* locale_dir, bool keep_locale = false);

// The translation of the message id in the default domain, or builtin itself.
const char16_t* tr_text(const char* id, const char16_t* builtin);

// Looks the text up by its UTF-8 form in the default domain: the translation,
// or the text itself when there is none; null for a null text or when memory
// runs out (callers then keep the text they have).
const char16_t* tr_wide(const char16_t* text);

// As tr_wide in the given domain. An empty text is returned as it is without
// a lookup; a null text gives null.
const char16_t* tr_domain_wide(const char* domain, const char16_t* text);

// tr_domain_wide in the dialog domain.
const char16_t* tr_dialog(const char16_t* text);

}  // namespace volm
