/*
 * Translates between the configuration names of misbehaviours and their bits in both directions.
 * Both directions use the one NAMES table, and its order is also the order in which
 * misbehaviours_text lists them.
 */
#include "sim/misbehaviour.h"

namespace volm::sim {
namespace {

struct entry {
  unsigned bit;
  const char* name;
};

constexpr entry NAMES[] = {
    {MIS_TCP_DRIP, "tcp_drip"},
    {MIS_TCP_RESET, "tcp_reset"},
    {MIS_TEXT_UNENDED, "text_unended"},
    {MIS_HTTP_TRAILING_BREAK, "http_trailing_break"},
    {MIS_HTTP_PIECES, "http_pieces"},
    {MIS_HTTP_HUGE_LENGTH, "http_huge_length"},
    {MIS_HTTP_NO_HEADERS, "http_no_headers"},
    {MIS_HTTP_BAD_STATUS, "http_bad_status"},
    {MIS_HTTP_CLOSE_MID_BODY, "http_close_mid_body"},
    {MIS_HTTP_LOGIN_REFUSED, "http_login_refused"},
    {MIS_HTTP_RELOGIN_REFUSED, "http_relogin_refused"},
    {MIS_SERIAL_TRUNCATED, "serial_truncated"},
    {MIS_SERIAL_OVERSIZED, "serial_oversized"},
};

}  // namespace

// A linear search for an exact, case-sensitive match; on false, *misbehaviour is left untouched.
bool misbehaviour_from_name(const std::string& name, unsigned* misbehaviour) {
  for (const entry& e : NAMES) {
    if (name == e.name) {
      *misbehaviour = e.bit;
      return true;
    }
  }
  return false;
}

std::string misbehaviours_text(unsigned misbehaviours) {
  std::string text;
  for (const entry& e : NAMES) {
    if ((misbehaviours & e.bit) == 0) continue;
    if (!text.empty()) text += '+';
    text += e.name;
  }
  // Bits without a table entry are skipped, so an empty set or one of unknown bits reads "none";
  // tcp_drip together with http_pieces reads "tcp_drip+http_pieces".
  return text.empty() ? "none" : text;
}

}  // namespace volm::sim
