// The configuration blocks over HTTP/1.0 on port 80 (every unit whose TCP
// ports include 80): one request per connection, answered and closed. The
// rules of the blocks are in config_blocks.h; this module reads the
// request, keeps the logins (per unit and client address), plays the
// unit's http_* faults, carries the request out and restarts the unit when
// asked to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/config_blocks.h"
#include "sim/http_request.h"
#include "sim/sim_module.h"

namespace volm::sim {

// http_short_body keeps this many characters of the body.
inline constexpr std::size_t HTTP_SHORT_BODY_SIZE = 3;
// http_endless: a piece of this many digits every HTTP_ENDLESS_EVERY_MS while
// less than HTTP_ENDLESS_QUEUE bytes wait to be sent.
inline constexpr std::size_t HTTP_ENDLESS_PIECE = 256;
inline constexpr long HTTP_ENDLESS_EVERY_MS = 10;
inline constexpr std::size_t HTTP_ENDLESS_QUEUE = 4096;

class http_module final : public sim_module {
 public:
  const char* name() const override { return "http"; }
  bool serves_tcp(const sim_unit& unit, std::uint16_t port) const override;
  void on_tcp_data(sim_context& ctx, sim_connection& connection, const std::uint8_t* data,
                   std::size_t size) override;
};

// How an answer leaves the unit.
enum class http_delivery {
  none,     // never: the unit keeps the connection and says nothing
  whole,    // at once, then the connection closes
  drip,     // one byte every http_drip_ms, then the connection closes
  endless,  // the head, then digits until the peer leaves or the idle time ends
  pieces,   // the head and half the body, the rest HTTP_PIECES_GAP_MS later, then close
  held,     // at once, and the connection is kept open until the idle time
};

// Everything the unit answers one request and whether it acts on it.
struct http_reply {
  block_answer block;  // the block's answer; its action is done only if acts
  bool acts = false;   // the unit carries the request out
  std::string head;    // status line and header lines up to the blank line
  std::string body;    // as sent (for endless: the first piece)
  http_delivery delivery = http_delivery::whole;
  std::string answer = "ok";   // for the log: ok, a status word 0x80.., 404, none
  std::string fault = "none";  // the faults that shaped this answer, a+b
};

// The reply to a well-formed request, with the unit's faults played:
// http_silent wins over http_404, which wins over the status faults (8007,
// then 8001, then 8002); those three and 404 leave the unit untouched. The
// body faults spoil an answer whose request is still carried out:
// http_endless wins over http_short_body, which wins over http_odd_body;
// http_drip paces whatever is sent (not an endless body).
// The unit's misbehaviours (misbehaviour.h) shape the answer after that.
http_reply plan_reply(const sim_unit& unit, const http_request& request, bool logged_in);

// The 400 answer to a request that cannot be read.
std::string bad_request_text();

}  // namespace volm::sim
