// Pieces the volmctl commands that work on one unit share: a message box as
// one line, the terminal's confirmation, the unit's MAC, the line that tells
// where a unit is, and JSON output that survives whatever bytes a unit sent.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/assign_ip_messages.h"
#include "protocol/device_record.h"
#include "support/shared_list.h"

namespace volm {

// The unit the search lists at the address, or none (then the reason is
// printed to err).
std::optional<device_record> listed_unit(shared_list* units, const std::string& ip, std::FILE* err);

bool is_terminal(std::FILE* f);

// The text of a box as a terminal shows it: UTF-8, line ends as "\n",
// other control characters escaped (terminal_escape).
std::string terminal_text(const std::u16string& text);
// "Caption: text" of a message box.
std::string message_line(const shell_message& m);

// A question the desktop program asks in a box: yes answers it; otherwise a
// person at a terminal does (the question and a [y/N] prompt on err, the
// answer read from in); without either it is not confirmed, and err says
// how to go on.
bool confirm_on_terminal(const std::string& question_line, bool yes, std::FILE* err, std::FILE* in);

std::array<std::uint8_t, 6> unit_mac(const device_record& rec);

// "Unit MAC is now at IP (note)." after a change, "Unit MAC is at IP
// (note)." for a reading, or "Unit MAC was not found by a new search.".
void print_unit_location(std::FILE* out, const std::array<std::uint8_t, 6>& mac,
                         const std::optional<device_record>& found, bool after_change);

// The unit as the JSON "found" field: its search entry, or null.
nlohmann::json found_json(const std::optional<device_record>& found);

// Pretty JSON on one object; bytes that are no UTF-8 (a unit's texts may be
// anything) come out as U+FFFD instead of failing.
std::string json_dump(const nlohmann::json& j);

// Bytes as upper-case hexadecimal digits without separators.
std::string hex_bytes(const std::uint8_t* bytes, std::size_t count);

}  // namespace volm
