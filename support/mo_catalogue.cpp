/*
 * Reads a compiled message catalogue held whole in memory. load checks the magic number, the
 * revision, both tables and every string once. After that, find reads entries without bounds
 * checks and binary-searches the sorted ids. A failed load leaves no bytes and a zero count, so
 * find answers null.
 */
#include "support/mo_catalogue.h"

#include <cstring>
#include <fstream>

namespace volm {
namespace {

// The magic as written in the reader's byte order; the swapped form means every header and table
// word must be byte-reversed.
constexpr std::uint32_t MO_MAGIC = 0x950412DE;
constexpr std::uint32_t MO_MAGIC_SWAPPED = 0xDE120495;
constexpr std::size_t HEADER_BYTES = 20;  // magic, revision, count, two table offsets
constexpr std::size_t ENTRY_BYTES = 8;
// Files larger than this are not catalogues of ours.
constexpr std::size_t LARGEST_FILE = 64u * 1024 * 1024;

// Reverses the four bytes, e.g. 0x950412DE becomes 0xDE120495.
std::uint32_t swap32(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

}  // namespace

std::uint32_t mo_catalogue::word_at(std::size_t offset) const {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes_.data() + offset, sizeof v);
  // swapped_ is set by load before any word past the magic is read.
  return swapped_ ? swap32(v) : v;
}

bool mo_catalogue::read_entry(std::uint32_t table, std::uint32_t index, entry* e) const {
  // Computed in size_t, so a large index times eight cannot wrap in 32 bits.
  const std::size_t at = table + static_cast<std::size_t>(index) * ENTRY_BYTES;
  e->length = word_at(at);
  e->offset = word_at(at + 4);
  // The string and its terminator lie inside the file.
  return static_cast<std::size_t>(e->offset) + e->length < bytes_.size() &&
         bytes_[static_cast<std::size_t>(e->offset) + e->length] == '\0';
}

const char* mo_catalogue::text_of(const entry& e) const { return bytes_.data() + e.offset; }

bool mo_catalogue::load(std::vector<char> bytes) {
  bytes_.clear();
  count_ = 0;
  if (bytes.size() < HEADER_BYTES || bytes.size() > LARGEST_FILE) return false;
  bytes_ = std::move(bytes);
  std::uint32_t magic = 0;
  std::memcpy(&magic, bytes_.data(), sizeof magic);
  if (magic != MO_MAGIC && magic != MO_MAGIC_SWAPPED) {
    bytes_.clear();
    return false;
  }
  swapped_ = magic == MO_MAGIC_SWAPPED;
  const std::uint32_t revision = word_at(4);
  const std::uint32_t count = word_at(8);
  ids_ = word_at(12);
  translations_ = word_at(16);
  const std::size_t table_bytes = static_cast<std::size_t>(count) * ENTRY_BYTES;
  // Only major revisions 0 and 1 (the high 16 bits) are accepted. Both tables must fit inside the
  // file.
  bool sound = (revision >> 16) <= 1 && ids_ + table_bytes <= bytes_.size() &&
               translations_ + table_bytes <= bytes_.size();
  // Every entry is checked here, so the unchecked read_entry calls in find stay inside the bytes.
  for (std::uint32_t i = 0; sound && i < count; ++i) {
    entry id{};
    entry translation{};
    sound = read_entry(ids_, i, &id) && read_entry(translations_, i, &translation);
  }
  if (!sound) {
    bytes_.clear();
    return false;
  }
  count_ = count;
  return true;
}

bool mo_catalogue::load_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // An oversized file is refused before anything is read. An empty file reaches load, which
  // rejects it as shorter than the header.
  if (size < 0 || static_cast<std::size_t>(size) > LARGEST_FILE) return false;
  in.seekg(0, std::ios::beg);
  std::vector<char> bytes(static_cast<std::size_t>(size));
  if (size > 0 && !in.read(bytes.data(), size)) return false;
  return load(std::move(bytes));
}

const char* mo_catalogue::find(const char* id) const {
  if (id == nullptr || *id == '\0' || count_ == 0) return nullptr;
  // msgfmt sorts the ids by their bytes; a plural entry's id is its singular
  // form, NUL, the plural form, so strcmp compares the singular alone.
  std::uint32_t low = 0;
  std::uint32_t high = count_;
  while (low < high) {
    // Written as low plus half the gap so the sum cannot overflow.
    const std::uint32_t middle = low + (high - low) / 2;
    entry e{};
    read_entry(ids_, middle, &e);
    const int order = std::strcmp(id, text_of(e));
    if (order == 0) {
      entry t{};
      read_entry(translations_, middle, &t);
      // An empty translation counts as none, so the caller falls back to the id.
      return t.length == 0 ? nullptr : text_of(t);
    }
    if (order < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return nullptr;
}

}  // namespace volm
