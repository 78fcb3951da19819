// The addresses `volmctl search --target ADDRESS[/PREFIX]` sends its
// request to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace volm {

// Every address the texts name, in order, without repeats: a single
// address as it is; a network by its host addresses (without the network
// and broadcast addresses from /30 down; /31 and /32 as they are). Empty
// result and why when a text is malformed or there are more than
// DIRECTED_SEARCH_MAX_TARGETS addresses.
std::optional<std::vector<std::uint32_t>> expand_targets(const std::vector<std::string>& texts,
                                                         std::string* why);

}  // namespace volm
