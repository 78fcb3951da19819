/*
 * Suggests the command a misspelt word was meant to be. edit_distance counts edits with neighbour
 * swaps allowed. closest_name keeps the nearest name within two edits, or otherwise a name the
 * word uniquely starts. unknown_command_line turns that into the error line, falling back to a
 * pointer to --help.
 */
#include "cli/did_you_mean.h"

#include <algorithm>

namespace volm {

std::size_t edit_distance(std::string_view a, std::string_view b) {
  // Optimal string alignment: a swapped pair of letters is one slip.
  const std::size_t n = a.size(), m = b.size();
  // Full (n+1) by (m+1) table, so time and memory grow with the product of the two lengths.
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap of neighbours counts as one edit: "sreach" to "search" gives 1, not 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

std::optional<std::string> closest_name(std::string_view word,
                                        const std::vector<std::string>& names) {
  std::optional<std::string> best;
  // Starting at 3 admits only distances of 0 to 2. The strict comparison keeps the earliest name
  // when two are equally close.
  std::size_t best_distance = 3;
  for (const std::string& name : names) {
    const std::size_t d = edit_distance(word, name);
    // The length check rejects a short word that every name is near, e.g. "ab" against "cd"
    // (distance 2, not below 2).
    if (d < best_distance && d < word.size()) {
      best = name;
      best_distance = d;
    }
  }
  // An empty word skips the prefix test, since every name would start with it.
  if (best || word.empty()) return best;
  std::vector<std::string> starting;
  for (const std::string& name : names) {
    if (name.compare(0, word.size(), word) == 0) starting.push_back(name);
  }
  // Two or more names with the word as their start are ambiguous, so nothing is suggested.
  if (starting.size() == 1) return starting.front();
  return std::nullopt;
}

std::string unknown_command_line(std::string_view command_path, std::string_view word,
                                 const std::vector<std::string>& names) {
  std::string line = std::string(command_path) + ": unknown command \"" + std::string(word) + "\"";
  if (const auto name = closest_name(word, names)) {
    return line + "; did you mean \"" + *name + "\"?";
  }
  return line + "; see \"" + std::string(command_path) + " --help\"";
}

}  // namespace volm
