/*
 * Gathers a search's units from many worker threads: offer turns each reply into a record, drops
 * exact repeats and names the pattern refuses, and once max_units are kept only sets the overflow
 * flag. One mutex guards the repeat keys, records and flag; it is held for the checks and the
 * insertion, but not while the record is built or on_kept runs.
 */
#include "protocol/search_collector.h"

#include <cstring>
#include <utility>

#include "platform/sockets.h"
#include "support/useful.h"

namespace volm {

search_collector::search_collector(const char16_t* name_pattern, std::size_t max_units,
                                   kept_handler on_kept)
    : pattern_(name_pattern), max_units_(max_units), on_kept_(std::move(on_kept)) {}

// The key is the six MAC bytes, then the four address bytes as held in memory, then the local
// address text; a null local address adds nothing.
std::string search_collector::repeat_key(const std::uint8_t* payload, std::uint32_t source,
                                         const char* local_addr) {
  std::string key(reinterpret_cast<const char*>(payload + unit_info_offset::mac), 6);
  key.append(reinterpret_cast<const char*>(&source), sizeof source);
  key.append(local_addr ? local_addr : "");
  return key;
}

void search_collector::offer(const std::uint8_t* payload, std::uint32_t source,
                             const char* local_addr) {
  std::string key = repeat_key(payload, source, local_addr);
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (seen_.count(key)) return;
    // Full, and no pattern that could refuse it: a flood costs no more.
    if (!pattern_ && records_.size() >= max_units_) {
      overflowed_ = true;
      return;
    }
  }
  // The record is built outside the lock: the pattern needs its name text.
  device_record rec;
  char source_text[16];
  net::format_ipv4(source, source_text, sizeof source_text);
  device_record_from_reply(&rec, payload, source_text, local_addr);
  if (pattern_ && !wildcard_match(pattern_, rec.name_text)) return;
  std::size_t index = 0;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Checked again because another worker may have kept the same unit between the two locks. Only
    // kept units enter seen_, so a repeat the pattern refused is built and matched anew each time.
    if (seen_.count(key)) return;
    if (records_.size() >= max_units_) {
      overflowed_ = true;
      return;
    }
    seen_.insert(std::move(key));
    index = records_.size();
    records_.push_back(rec);
  }
  if (on_kept_) on_kept_(index, source, rec);
}

bool search_collector::overflowed() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return overflowed_;
}

}  // namespace volm
