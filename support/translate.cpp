// Catalogue lookups and the wide forms of their translations; the catalogues
// themselves are the system's (support/catalogue_lookup.h).
#include "support/translate.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "support/catalogue_lookup.h"
#include "support/textconv.h"

namespace volm {
namespace {

struct free_deleter {
  void operator()(void* p) const { std::free(p); }
};

// UTF-16 forms of the translations handed out so far, keyed by the UTF-8
// text. Entries are never removed and map nodes never move, so a returned
// pointer stays valid for the life of the process, and a second lookup of the
// same translation allocates nothing.
class wide_translations {
 public:
  // Null only when memory runs out.
  const char16_t* of(const char* utf8) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = texts_.find(std::string_view(utf8));
    if (found != texts_.end()) return found->second.c_str();
    char16_t* converted = nullptr;
    if (wide_dup_from_utf8(utf8, &converted) == 0) return nullptr;
    std::unique_ptr<char16_t, free_deleter> owner(converted);
    try {
      return texts_.emplace(utf8, converted).first->second.c_str();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::u16string, std::less<>> texts_;
};

wide_translations& translations() {
  static wide_translations cache;
  return cache;
}

// Looks a wide text up by its UTF-8 form; a null domain means the default
// domain.
const char16_t* lookup_wide(const char* domain, const char16_t* text) {
  char* utf8 = nullptr;
  if (utf8_dup_from_wide(text, &utf8) == 0) return nullptr;
  std::unique_ptr<char, free_deleter> owner(utf8);
  const char* found = detail::catalogue_find(domain, utf8);
  if (!found) return text;
  return translations().of(found);
}

}  // namespace

void tr_setup(const char* domain, const char* locale_dir, bool keep_locale) {
  detail::catalogue_setup(domain, locale_dir, keep_locale);
}

const char16_t* tr_text(const char* id, const char16_t* builtin) {
  // An empty id would fetch the catalogue's header entry.
  if (!id || *id == 0) return builtin;
  const char* found = detail::catalogue_find(nullptr, id);
  if (!found) return builtin;
  const char16_t* wide = translations().of(found);
  return wide ? wide : builtin;
}

const char16_t* tr_wide(const char16_t* text) {
  if (!text || *text == 0) return text;
  return lookup_wide(nullptr, text);
}

const char16_t* tr_domain_wide(const char* domain, const char16_t* text) {
  if (!text || *text == 0) return text;
  return lookup_wide(domain, text);
}

const char16_t* tr_dialog(const char16_t* text) { return tr_domain_wide(dialog_domain, text); }

}  // namespace volm
