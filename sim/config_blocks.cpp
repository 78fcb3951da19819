/*
 * Decides how a simulated unit answers a configuration block request, without changing the unit.
 * answer_block picks the rule by method and block and returns the outcome, with the action the
 * caller must carry out. answer_body turns that outcome into the reply text.
 */
#include "sim/config_blocks.h"

#include <algorithm>
#include <cstring>

#include "protocol/dev_frame.h"
#include "sim/hex_text.h"

namespace volm::sim {
namespace {

block_answer refused(std::uint16_t status) {
  block_answer a;
  a.status = status;
  return a;
}

block_answer done(block_action action, std::vector<std::uint8_t> payload = {}) {
  block_answer a;
  a.ok = true;
  a.action = action;
  a.payload = std::move(payload);
  return a;
}

// The text is padded with zeros to the 16-byte field and all 16 bytes are compared, so "user"
// matches only when the 12 bytes after it are zero.
bool is_field(const std::uint8_t* field, const char* text) {
  std::uint8_t expected[LOGIN_FIELD_SIZE] = {};
  std::memcpy(expected, text, std::strlen(text));
  return std::equal(expected, expected + LOGIN_FIELD_SIZE, field);
}

block_answer login(const std::vector<std::uint8_t>& p) {
  if (p.size() != 2 * LOGIN_FIELD_SIZE) return refused(DEV_STATUS_INVALID_PARAMETER);
  // Checked before the credentials: 32 zero bytes log out whoever sent them. Both outcomes pass
  // the body on as payload.
  if (std::all_of(p.begin(), p.end(), [](std::uint8_t b) { return b == 0; }))
    return done(block_action::logout, p);
  if (is_field(p.data(), LOGIN_USER) && is_field(p.data() + LOGIN_FIELD_SIZE, LOGIN_PASSWORD))
    return done(block_action::login, p);
  return refused(DEV_STATUS_INVALID_PARAMETER);
}

// The blocks that change the unit: a login first, then the right size.
block_answer write(std::uint16_t block, std::vector<std::uint8_t> p, bool logged_in) {
  std::size_t size = 0;
  block_action action = block_action::none;
  if (block == BLOCK_IDENT) {
    size = DEV_INFO_SIZE;
    action = block_action::set_ident;
  } else if (block == BLOCK_SERIAL_SET) {
    size = 4;
    action = block_action::set_serial;
  } else if (block == BLOCK_RESTART) {
    size = RESTART_VALUE_SIZE;
    action = block_action::restart;
  } else {
    // An unknown block is refused before the login test, so a POST of BLOCK_SERIAL_GET gives
    // 0x8002 even to a requester who is not logged in.
    return refused(DEV_STATUS_INVALID_DATA);
  }
  if (!logged_in) return refused(DEV_STATUS_ACCESS_DENIED);
  if (p.size() != size) return refused(DEV_STATUS_INVALID_PARAMETER);
  return done(action, std::move(p));
}

block_answer read(const sim_unit& unit, std::uint16_t block) {
  // Starts as a success with no data, so each known block only has to fill data.
  block_answer a = done(block_action::none);
  if (block == BLOCK_SERIAL_GET) {
    a.data.assign(unit.serial.begin(), unit.serial.end());
  } else if (block == BLOCK_UNIT_INFO) {
    a.data.resize(UNIT_INFO_SIZE);
    build_unit_info(unit, a.data.data());
  } else {
    return refused(DEV_STATUS_INVALID_DATA);
  }
  return a;
}

}  // namespace

block_answer answer_block(const sim_unit& unit, bool post, std::uint16_t block,
                          const std::string& body, bool logged_in) {
  // A GET never reads the body; a GET of BLOCK_LOGIN falls to read and gets 0x8002.
  if (!post) return read(unit, block);
  std::vector<std::uint8_t> payload;
  const bool readable = bytes_of_hex(body.data(), body.size(), &payload);
  if (block == BLOCK_LOGIN)
    return readable ? login(payload) : refused(DEV_STATUS_INVALID_PARAMETER);
  // Digits that do not make bytes leave no payload, so a logged-in writer
  // gets the wrong-size answer for them.
  return write(block, std::move(payload), logged_in);
}

std::string answer_body(std::uint16_t block, bool post, const block_answer& answer) {
  if (!answer.ok) return word_text(answer.status);
  if (post) return word_text(block);
  return hex_text(answer.data.data(), answer.data.size());
}

}  // namespace volm::sim
