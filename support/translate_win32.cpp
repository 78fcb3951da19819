// Catalogue lookups on Windows, where there is no gettext: the same .mo
// catalogues, read by mo_catalogue, from
// <dir>\<language>\LC_MESSAGES\<domain>.mo, where <dir> is the one given
// to tr_setup, else "locale" beside the program. The language is the first
// of LANGUAGE (a colon-separated list, as gettext reads it), LC_ALL,
// LC_MESSAGES, LANG, and the user's UI language; "de_DE.UTF-8" is tried as
// "de_DE", then as "de".
#include <windows.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/catalogue_lookup.h"
#include "support/mo_catalogue.h"
#include "support/translate.h"

namespace volm::detail {
namespace {

std::string utf8_of(const wchar_t* wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(n - 1));
  return utf8;
}

std::string program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return ".";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::string(".") : utf8_of(path.substr(0, slash).c_str());
}

// "de_DE.UTF-8@euro" gives "de_DE" and "de"; "C" and "POSIX" give nothing.
void add_candidates(std::string name, std::vector<std::string>* out) {
  for (char stop : {'.', '@'}) {
    const std::size_t at = name.find(stop);
    if (at != std::string::npos) name.resize(at);
  }
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  if (name.empty() || name == "C" || name == "POSIX") return;
  out->push_back(name);
  const std::size_t underscore = name.find('_');
  if (underscore != std::string::npos) out->push_back(name.substr(0, underscore));
}

std::string user_ui_language() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name,
                       LOCALE_NAME_MAX_LENGTH, 0) <= 0) {
    return {};
  }
  return utf8_of(name);
}

std::vector<std::string> languages() {
  std::vector<std::string> out;
  if (const char* list = std::getenv("LANGUAGE"); list && *list) {
    std::string all(list);
    std::size_t start = 0;
    while (start <= all.size()) {
      const std::size_t colon = all.find(':', start);
      const std::size_t end = colon == std::string::npos ? all.size() : colon;
      add_candidates(all.substr(start, end - start), &out);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(variable); value && *value) {
      add_candidates(value, &out);
      return out;
    }
  }
  add_candidates(user_ui_language(), &out);
  return out;
}

// Catalogues are loaded on first use and kept for the life of the process,
// since lookups hand out pointers into them.
class catalogue_set {
 public:
  void setup(const char* domain, const char* locale_dir) {
    std::lock_guard<std::mutex> guard(lock_);
    if (domain) default_domain_ = domain;
    if (locale_dir) {
      folder_ = locale_dir;
      loaded_.clear();  // later lookups read from the new folder
    }
  }

  const char* find(const char* domain, const char* id) {
    std::lock_guard<std::mutex> guard(lock_);
    const mo_catalogue* catalogue = catalogue_of(domain ? domain : default_domain_.c_str());
    return catalogue ? catalogue->find(id) : nullptr;
  }

 private:
  const mo_catalogue* catalogue_of(const std::string& domain) {
    auto found = loaded_.find(domain);
    if (found != loaded_.end()) return found->second;
    const mo_catalogue* catalogue = load(domain);
    loaded_.emplace(domain, catalogue);
    return catalogue;
  }

  const mo_catalogue* load(const std::string& domain) {
    if (folder_.empty()) folder_ = program_folder() + "\\locale";
    for (const std::string& language : languages()) {
      auto catalogue = std::make_unique<mo_catalogue>();
      const std::string path = folder_ + "\\" + language + "\\LC_MESSAGES\\" + domain + ".mo";
      if (catalogue->load_file(path)) {
        kept_.push_back(std::move(catalogue));
        return kept_.back().get();
      }
    }
    return nullptr;
  }

  std::mutex lock_;
  std::string default_domain_ = "messages";
  std::string folder_;
  std::map<std::string, const mo_catalogue*> loaded_;
  std::vector<std::unique_ptr<mo_catalogue>> kept_;
};

catalogue_set& catalogues() {
  static catalogue_set set;
  return set;
}

}  // namespace

void catalogue_setup(const char* domain, const char* locale_dir, bool keep_locale) {
  // Every text the program prints is UTF-8; a console is told so.
  if (!keep_locale) SetConsoleOutputCP(CP_UTF8);
  catalogues().setup(domain, locale_dir);
}

const char* catalogue_find(const char* domain, const char* id) {
  return catalogues().find(domain, id);
}

}  // namespace volm::detail
