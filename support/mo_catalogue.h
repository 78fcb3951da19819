// A reader of compiled message catalogues (.mo files, as msgfmt writes them):
// a header and two tables of (length, offset) pairs, the message ids sorted
// and the translations in the same order. Used where no gettext library is at
// hand; it answers exact lookups of singular messages only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace volm {

class mo_catalogue {
 public:
  // Takes the whole file's bytes. False (and the catalogue stays empty) when
  // they are not a sound catalogue: a wrong magic number or revision, or a
  // table or string that reaches past the end or is not NUL-terminated.
  bool load(std::vector<char> bytes);
  // Reads and loads the file; false when it cannot be read or is not sound.
  bool load_file(const std::string& path);

  // The UTF-8 translation of the message id, or null when the catalogue has
  // none (or only an empty one). Valid as long as the catalogue lives and is
  // not loaded again. The empty id (the catalogue's header) is never found.
  const char* find(const char* id) const;

  std::size_t size() const { return count_; }

 private:
  struct entry {
    std::uint32_t length;
    std::uint32_t offset;
  };
  bool read_entry(std::uint32_t table, std::uint32_t index, entry* e) const;
  const char* text_of(const entry& e) const;
  std::uint32_t word_at(std::size_t offset) const;

  std::vector<char> bytes_;
  bool swapped_ = false;
  std::uint32_t count_ = 0;
  std::uint32_t ids_ = 0;
  std::uint32_t translations_ = 0;
};

}  // namespace volm
