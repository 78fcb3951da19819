// The configuration blocks a unit serves on port 80 and the rules of each:
//   0xE8A1 POST, 32 bytes: login ("user" / "5829", NUL-padded to 16 bytes
//          each), logout (32 zero bytes); anything else is refused (0x8003)
//   0xE811 POST, 64 bytes: the identity          } only while logged in,
//   0xE813 POST,  4 bytes: the serial record      } else 0x8007; a wrong
//   0xE8EF POST,  8 bytes: restart (any value)    } size gives 0x8003
//   0xE812 GET: the 4-byte serial record
//   0xE900 GET: the 192-byte unit info block, as a search reply carries it
// Any other block, or a block asked with the other method, gives 0x8002.
// This file decides the answer; the HTTP module carries it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_units.h"

namespace volm::sim {

inline constexpr std::uint16_t BLOCK_LOGIN = 0xE8A1;
inline constexpr std::uint16_t BLOCK_IDENT = 0xE811;
inline constexpr std::uint16_t BLOCK_SERIAL_GET = 0xE812;
inline constexpr std::uint16_t BLOCK_SERIAL_SET = 0xE813;
inline constexpr std::uint16_t BLOCK_RESTART = 0xE8EF;
inline constexpr std::uint16_t BLOCK_UNIT_INFO = 0xE900;

inline constexpr std::size_t LOGIN_FIELD_SIZE = 16;
inline constexpr char LOGIN_USER[] = "user";
inline constexpr char LOGIN_PASSWORD[] = "5829";
inline constexpr std::size_t RESTART_VALUE_SIZE = 8;

// What a request asks the unit to do once it is answered.
enum class block_action { none, login, logout, set_ident, set_serial, restart };

struct block_answer {
  bool ok = false;
  std::uint16_t status = 0;        // the refusal's status word when !ok
  std::vector<std::uint8_t> data;  // a GET's block bytes when ok
  block_action action = block_action::none;
  std::vector<std::uint8_t> payload;  // the POST body's bytes, for the action
};

// The answer to one request for a block. `body` is the POST body as sent
// (hexadecimal digits); `logged_in` whether the requester is logged in.
block_answer answer_block(const sim_unit& unit, bool post, std::uint16_t block,
                          const std::string& body, bool logged_in);

// The answer body: a POST's success is the block number, a GET's the block's
// bytes, a refusal the status word; words are written low byte first.
std::string answer_body(std::uint16_t block, bool post, const block_answer& answer);

}  // namespace volm::sim
