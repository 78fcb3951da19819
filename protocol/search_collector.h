// What the workers of one search gather, as their replies arrive: units
// that pass the name pattern, each exact repeat (same MAC, same address,
// same interface) dropped, at most a fixed number of units. Each unit kept
// is handed to the connection tests at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "protocol/device_record.h"

namespace volm {

class search_collector {
 public:
  // on_kept(index, source, record) runs for every unit kept, outside the
  // lock; index counts the units kept from 0.
  using kept_handler =
      std::function<void(std::size_t index, std::uint32_t source, const device_record& rec)>;

  search_collector(const char16_t* name_pattern, std::size_t max_units, kept_handler on_kept);

  // One reply that passed the frame and family checks: the 192-byte block,
  // where it came from (network order) and the worker's local address. Any
  // worker thread may call.
  void offer(const std::uint8_t* payload, std::uint32_t source, const char* local_addr);

  // After the workers have ended: the units kept, in the order they came.
  std::vector<device_record>& records() { return records_; }
  // Units that answered (and matched) but found the collection full.
  bool overflowed() const;

 private:
  static std::string repeat_key(const std::uint8_t* payload, std::uint32_t source,
                                const char* local_addr);

  const char16_t* pattern_;
  const std::size_t max_units_;
  kept_handler on_kept_;
  mutable std::mutex mutex_;
  std::set<std::string> seen_;
  std::vector<device_record> records_;
  bool overflowed_ = false;
};

}  // namespace volm
