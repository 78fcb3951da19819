// The text dialogue of the OEM-tagged (and MOTU7) units on TCP port 10001:
// one command per line, one answer line each.
//   "#DTr"                       -> "DTr"   (the unit speaks the dialogue)
//   "#NSwO<dd>I<8x>M<8x>G<8x>"   -> "NSwO"  (takes the settings, restarts)
//   "#BSr"                       -> "BSr<h>" (h: the DIP switches' baud code)
//   anything else                -> "ERR"
// Every line ends in a line feed; requests are parsed only when whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/sim_module.h"
#include "sim/unit_settings.h"

namespace volm::sim {

// The longest unfinished line a unit keeps; a peer that sends more without a
// line feed is dropped.
inline constexpr std::size_t TEXT_LINE_LIMIT = 4096;

class text_dialogue_module final : public sim_module {
 public:
  const char* name() const override { return "text-dialogue"; }
  bool serves_tcp(const sim_unit& unit, std::uint16_t port) const override;
  void on_tcp_data(sim_context& ctx, sim_connection& connection, const std::uint8_t* data,
                   std::size_t size) override;
};

// Reads a network-settings line without its line feed:
// "#NSwO" dd "I" 8 "M" 8 "G" 8, upper-case hexadecimal digits, dd 00 or 01,
// the addresses' bytes in dotted order, nothing before or after. False for
// anything else, with *out unchanged.
bool parse_nswo_line(const std::string& line, sim_new_settings* out);

// What the unit answers one line (without its line feed) and whether it
// takes settings, with the unit's faults played.
struct text_answer {
  std::string text;            // sent as it is; empty: nothing is sent
  const char* fault = "none";  // the fault that shaped the answer
  bool take_settings = false;
  sim_new_settings settings;
};
text_answer answer_text_line(const sim_unit& unit, const std::string& line);

}  // namespace volm::sim
