/*
 * Serves the device HTTP port. on_tcp_data collects bytes in the connection's session and parses
 * one request, then refuses it with a 400 or hands it to serve. serve reads whether the peer
 * address is logged in and builds the reply with plan_reply: plain_reply, then spoil_body, then
 * misbehave. It logs the reply, carries out the block's action and passes the reply to deliver.
 * deliver sends according to http_delivery, and some modes reschedule themselves through
 * ctx.after. A restart travels as the done callback, so it runs only once sending has ended or the
 * peer has gone.
 */
#include "sim/http_module.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "protocol/dev_frame.h"
#include "sim/hex_text.h"
#include "sim/log_text.h"
#include "sim/misbehaviour.h"
#include "sim/sim_net.h"
#include "sim/stream_session.h"

namespace volm::sim {
namespace {

using clock = std::chrono::steady_clock;

constexpr char ENDLESS_DIGITS[] = "0123456789ABCDEF";

std::string ok_head(std::size_t body_size) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(body_size) + "\r\n\r\n";
}

// Repeats the sixteen digits until HTTP_ENDLESS_PIECE characters are reached and cuts off the
// excess; with 256 that is exactly sixteen repeats.
std::string endless_piece() {
  std::string piece;
  while (piece.size() < HTTP_ENDLESS_PIECE) piece += ENDLESS_DIGITS;
  return piece.substr(0, HTTP_ENDLESS_PIECE);
}

void add_fault(http_reply* r, const char* fault) {
  // Joins fault names with "+": "none" plus "http_404" gives "http_404", while "http_short_body"
  // plus "http_drip" gives "http_short_body+http_drip".
  r->fault = r->fault == "none" ? fault : r->fault + "+" + fault;
}

// The status word a fault answers every request with, or 0.
std::uint16_t forced_status(unsigned faults, const char** name) {
  // The checks run in a fixed order, so with several status faults set 8007 wins over 8001, which
  // wins over 8002; *name is written only when a status is returned.
  if (faults & FAULT_HTTP_STATUS_8007) {
    *name = "http_status_8007";
    return DEV_STATUS_ACCESS_DENIED;
  }
  if (faults & FAULT_HTTP_STATUS_8001) {
    *name = "http_status_8001";
    return DEV_STATUS_BUSY;
  }
  if (faults & FAULT_HTTP_STATUS_8002) {
    *name = "http_status_8002";
    return DEV_STATUS_INVALID_DATA;
  }
  return 0;
}

bool login_refused(const sim_unit& unit, const block_answer& a) {
  if (a.action != block_action::login) return false;
  if (unit.misbehaviour & MIS_HTTP_LOGIN_REFUSED) return true;
  // The relogin refusal needs the restarted flag set by restart, so logins before the first
  // restart still succeed.
  return (unit.misbehaviour & MIS_HTTP_RELOGIN_REFUSED) && unit.restarted;
}

// Spoils the head and body of an answer as the unit misbehaves.
void misbehave(unsigned m, http_reply* r) {
  const auto note = [r](const char* name) { add_fault(r, name); };
  // Each misbehaviour edits what the earlier ones left. The trailing break rebuilds Content-Length
  // to count its two bytes. The mid-body cut below halves the body, added break included, but
  // keeps the old head, so the stated length exceeds what is sent.
  if (m & MIS_HTTP_TRAILING_BREAK) {
    r->body += "\r\n";
    r->head = ok_head(r->body.size());
    note("http_trailing_break");
  }
  if (m & MIS_HTTP_CLOSE_MID_BODY) {
    r->body.resize(r->body.size() / 2);
    note("http_close_mid_body");
  }
  // The huge length replaces the whole head, and held delivery keeps the connection open instead
  // of closing it.
  if (m & MIS_HTTP_HUGE_LENGTH) {
    r->head = std::string("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: ") +
              HTTP_HUGE_LENGTH + "\r\n\r\n";
    r->delivery = http_delivery::held;
    note("http_huge_length");
  }
  if (m & MIS_HTTP_BAD_STATUS) {
    // Only the status line, up to the first line end, is replaced; the header lines after it stay.
    r->head.replace(0, r->head.find("\r\n"), "HTTP/1.0 2OO OK");
    note("http_bad_status");
  }
  // Runs after the head rewrites above, so when this is set none of them reach the wire and only
  // the body is sent.
  if (m & MIS_HTTP_NO_HEADERS) {
    r->head.clear();
    note("http_no_headers");
  }
  if (m & MIS_HTTP_PIECES) {
    r->delivery = http_delivery::pieces;
    note("http_pieces");
  }
}

http_reply not_found() {
  http_reply r;
  r.answer = "404";
  r.body = "Not Found\n";
  r.head = "HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(r.body.size()) + "\r\n\r\n";
  return r;
}

// The answer before the body faults: the block's own, a forced status, or
// 404 for what is no block at all.
http_reply plain_reply(const sim_unit& unit, const http_request& request, bool logged_in) {
  // http_404 is checked before is_block, so even a block request gets 404 with the fault noted; a
  // non-block target gets the same 404 with fault left "none".
  if (unit.faults & FAULT_HTTP_404) {
    http_reply r = not_found();
    add_fault(&r, "http_404");
    return r;
  }
  if (!request.is_block) return not_found();
  http_reply r;
  const bool post = request.method == "POST";
  const char* fault = nullptr;
  // A forced status leaves acts false and never calls answer_block, so the unit's state is
  // untouched.
  if (const std::uint16_t status = forced_status(unit.faults, &fault)) {
    r.block.status = status;
    add_fault(&r, fault);
  } else {
    r.block = answer_block(unit, post, request.block, request.body, logged_in);
    r.acts = r.block.ok;
    // A refused login replaces the whole answer with DEV_STATUS_INVALID_PARAMETER and clears acts,
    // so the address is never added to http_logins.
    if (login_refused(unit, r.block)) {
      r.block = {};
      r.block.status = DEV_STATUS_INVALID_PARAMETER;
      r.acts = false;
      add_fault(&r, unit.restarted ? "http_relogin_refused" : "http_login_refused");
    }
  }
  // The log shows "ok" or the status through hex16, for example 0x8007 as "0x8007".
  r.answer = r.block.ok ? "ok" : hex16(r.block.status);
  r.body = answer_body(request.block, post, r.block);
  r.head = ok_head(r.body.size());
  return r;
}

void spoil_body(unsigned faults, http_reply* r) {
  // The endless head has no Content-Length, since the body never ends, and the early return skips
  // the short, odd and drip faults.
  if (faults & FAULT_HTTP_ENDLESS) {
    r->delivery = http_delivery::endless;
    r->head = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
    r->body = endless_piece();
    add_fault(r, "http_endless");
    return;
  }
  if (faults & FAULT_HTTP_SHORT_BODY) {
    // The short body keeps the first HTTP_SHORT_BODY_SIZE characters; the odd body appends one
    // digit so the digit count becomes odd. Either way the head below is rebuilt so Content-Length
    // matches the spoiled body.
    r->body = r->body.substr(0, HTTP_SHORT_BODY_SIZE);
    add_fault(r, "http_short_body");
  } else if (faults & FAULT_HTTP_ODD_BODY) {
    r->body += '0';
    add_fault(r, "http_odd_body");
  }
  r->head = ok_head(r->body.size());
  // Drip changes only the pacing; head and body are already final here.
  if (faults & FAULT_HTTP_DRIP) {
    r->delivery = http_delivery::drip;
    add_fault(r, "http_drip");
  }
}

// The unit's reboot: whoever was logged in must log in again.
void restart(sim_context& ctx, std::size_t index) {
  // Clearing http_logins before the reboot makes every client log in again, and restarted turns on
  // the relogin refusal in login_refused.
  sim_unit& unit = ctx.units()[index];
  unit.http_logins.clear();
  unit.restarted = true;
  ctx.reboot_unit(index, unit.restart_ms);
}

using after_sent = std::function<void(sim_context&)>;

// One byte now and the next one a period later, for as long as the peer is
// there; the connection closes after the last byte, and then `done` runs.
void drip(sim_context& ctx, std::uint64_t id, std::shared_ptr<const std::string> text,
          std::size_t at, long every_ms, after_sent done) {
  // tcp_queued yields nothing once the connection is gone.
  if (!ctx.tcp_queued(id)) {
    // The peer has left; what the request asked for still happens.
    if (done) done(ctx);
    return;
  }
  ctx.tcp_send(id, reinterpret_cast<const std::uint8_t*>(text->data() + at), 1);
  // After the last byte the connection closes and done runs; the shared string stays alive through
  // the scheduled calls that capture it.
  if (at + 1 >= text->size()) {
    ctx.tcp_close(id);
    if (done) done(ctx);
    return;
  }
  // Each step schedules the next with at + 1, so a 100-byte reply takes 100 sends spread over 99
  // periods.
  ctx.after(every_ms, [id, text, at, every_ms, done](sim_context& c) {
    drip(c, id, text, at + 1, every_ms, done);
  });
}

// Digits for as long as the peer is there, but no longer than the idle time
// (an endless answer keeps the connection busy, so the idle check would
// never end it).
void stream_endless(sim_context& ctx, std::uint64_t id, clock::time_point until,
                    std::shared_ptr<const std::string> piece) {
  const auto queued = ctx.tcp_queued(id);
  if (!queued) return;
  // The deadline is fixed once from the idle time at the start; the steady traffic would otherwise
  // keep the connection from ever looking idle.
  if (clock::now() >= until) {
    ctx.tcp_close(id);
    return;
  }
  // A new piece goes out only while fewer than HTTP_ENDLESS_QUEUE bytes wait, so a slow reader
  // does not grow the queue; the timer keeps ticking either way.
  if (*queued < HTTP_ENDLESS_QUEUE)
    ctx.tcp_send(id, reinterpret_cast<const std::uint8_t*>(piece->data()), piece->size());
  ctx.after(HTTP_ENDLESS_EVERY_MS,
            [id, until, piece](sim_context& c) { stream_endless(c, id, until, piece); });
}

void send_text(sim_context& ctx, std::uint64_t id, const std::string& text) {
  ctx.tcp_send(id, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void deliver(sim_context& ctx, const sim_connection& connection, const http_reply& r,
             after_sent done) {
  const std::uint64_t id = connection.id;
  switch (r.delivery) {
    // Nothing is sent or closed, and returning here skips done.
    case http_delivery::none:
      return;
    case http_delivery::whole:
      send_text(ctx, id, r.head + r.body);
      ctx.tcp_close(id);
      break;
    case http_delivery::drip:
      drip(ctx, id, std::make_shared<const std::string>(r.head + r.body), 0,
           ctx.units()[connection.unit].http_drip_ms, done);
      return;
    case http_delivery::pieces: {
      // The body is split at half its size: a 10-character body sends the head and 5 characters
      // now and the other 5 after HTTP_PIECES_GAP_MS. done runs in the delayed call even if the
      // peer has left.
      const std::size_t half = r.body.size() / 2;
      send_text(ctx, id, r.head + r.body.substr(0, half));
      const std::string rest = r.body.substr(half);
      ctx.after(HTTP_PIECES_GAP_MS, [id, rest, done](sim_context& c) {
        if (c.tcp_queued(id)) {
          send_text(c, id, rest);
          c.tcp_close(id);
        }
        if (done) done(c);
      });
      return;
    }
    // Everything is sent but the connection is not closed here.
    case http_delivery::held:
      send_text(ctx, id, r.head + r.body);
      break;
    // Only the head goes now, and stream_endless adds the pieces. done runs right after this
    // switch, not when the stream ends.
    case http_delivery::endless: {
      send_text(ctx, id, r.head);
      const auto until = clock::now() + std::chrono::milliseconds(ctx.tcp_idle_ms());
      stream_endless(ctx, id, until, std::make_shared<const std::string>(r.body));
      break;
    }
  }
  // Reached by whole, held and endless, whose bytes are already queued.
  if (done) done(ctx);
}

void take_identity(sim_context& ctx, sim_unit& unit, const std::vector<std::uint8_t>& bytes) {
  const sim_ident ident = ident_from_bytes(bytes.data());
  char date[16];
  std::snprintf(date, sizeof date, "%04u-%02u-%02u", static_cast<unsigned>(ident.fw_date.year),
                static_cast<unsigned>(ident.fw_date.month),
                static_cast<unsigned>(ident.fw_date.day));
  ctx.log().line("identity unit=" + unit.name +
                 " via=http applied=" + (unit.keep_identity ? "no reason=keep_identity" : "yes") +
                 " device_name=" + quoted_text(ident.device_name) +
                 " model=" + quoted_text(ident.model) + " oem_name=" + quoted_text(ident.oem_name) +
                 " serial_number=" + quoted_text(ident.serial_number) +
                 " firmware=" + std::to_string(ident.firmware) + " fw_date=" + date +
                 " sdata=" + quoted_text(ident.sdata));
  // The received identity is logged in full either way; keep_identity only keeps it from being
  // stored.
  if (!unit.keep_identity) unit.ident = ident;
}

// Everything but the restart, which waits until the answer is on its way.
void carry_out(sim_context& ctx, const sim_connection& connection, const block_answer& a) {
  sim_unit& unit = ctx.units()[connection.unit];
  switch (a.action) {
    case block_action::login:
      // Logins are keyed by client address, so every connection from the same address shares the
      // logged-in state.
      unit.http_logins.insert(connection.peer.addr);
      break;
    case block_action::logout:
      unit.http_logins.erase(connection.peer.addr);
      break;
    case block_action::set_ident:
      take_identity(ctx, unit, a.payload);
      break;
    case block_action::set_serial:
      // Takes the first four payload bytes as the serial record.
      std::copy(a.payload.begin(), a.payload.begin() + 4, unit.serial.begin());
      ctx.log().line("serial-record unit=" + unit.name +
                     " via=http record=" + hex_text(unit.serial.data(), unit.serial.size()));
      break;
    case block_action::none:
    // The restart is left to serve, which runs it as the callback after delivery.
    case block_action::restart:
      break;
  }
}

std::string request_text(sim_context& ctx, const sim_connection& connection) {
  return "http " + connection_text(ctx, connection) + " from=" + endpoint_text(connection.peer);
}

const char* yes_no(bool value) { return value ? "yes" : "no"; }

// Whether the client is logged in once the request is carried out.
bool logged_in_after(bool before, const http_reply& r) {
  // Used for the log line, which therefore shows the state after this request: a successful login
  // logs login=yes.
  if (r.acts && r.block.action == block_action::login) return true;
  if (r.acts && r.block.action == block_action::logout) return false;
  return before;
}

void serve(sim_context& ctx, sim_connection& connection, const http_request& request) {
  const std::size_t index = connection.unit;
  // The login state is read before planning because answer_block receives it.
  const bool logged_in = ctx.units()[index].http_logins.contains(connection.peer.addr);
  const http_reply r = plan_reply(ctx.units()[index], request, logged_in);
  ctx.log().line(request_text(ctx, connection) + " method=" + request.method +
                 " block=" + (request.is_block ? hex16(request.block) : std::string("-")) +
                 " body-len=" + std::to_string(request.body.size()) +
                 " login=" + yes_no(logged_in_after(logged_in, r)) + " answer=" + r.answer +
                 " answer-body=" + quoted_text(r.body) + " fault=" + r.fault +
                 " host=" + quoted_text(request.host) + " agent=" + quoted_text(request.agent) +
                 " request=" + quoted_text(request.request_line));
  // carry_out runs before delivery, so logins, identity and serial changes take effect even when
  // the reply is later dripped, cut or never finished.
  if (r.acts) carry_out(ctx, connection, r.block);
  after_sent done;
  if (r.acts && r.block.action == block_action::restart)
    done = [index](sim_context& c) { restart(c, index); };
  deliver(ctx, connection, r, std::move(done));
}

// A request that cannot be read gets a 400, unless the unit never answers.
void refuse_bad(sim_context& ctx, sim_connection& connection, const http_parse& p) {
  const sim_unit& unit = ctx.units()[connection.unit];
  // A silent unit still logs the bad request, but sends nothing and leaves the connection open.
  const bool silent = (unit.faults & FAULT_HTTP_SILENT) != 0;
  ctx.log().line(request_text(ctx, connection) + " method=- block=- body-len=0 login=" +
                 yes_no(unit.http_logins.contains(connection.peer.addr)) +
                 " answer=" + (silent ? "none" : "400") +
                 " answer-body=\"\" fault=" + (silent ? "http_silent" : "none") +
                 " problem=" + p.problem + " request=" + quoted_text(p.request.request_line));
  if (silent) return;
  send_text(ctx, connection.id, bad_request_text());
  ctx.tcp_close(connection.id);
}

}  // namespace

http_reply plan_reply(const sim_unit& unit, const http_request& request, bool logged_in) {
  // Silence overrides every other fault: no body, no head and acts stays false.
  if (unit.faults & FAULT_HTTP_SILENT) {
    http_reply r;
    r.delivery = http_delivery::none;
    r.answer = "none";
    r.fault = "http_silent";
    return r;
  }
  http_reply r = plain_reply(unit, request, logged_in);
  // A 404 skips the body faults and stays whole, so the misbehaviours still shape it; drip,
  // endless and pieces replies skip the misbehaviours.
  if (r.answer != "404") spoil_body(unit.faults, &r);
  if (r.delivery == http_delivery::whole) misbehave(unit.misbehaviour, &r);
  return r;
}

std::string bad_request_text() {
  // Content-Length 12 counts "Bad Request" (11 characters) plus the newline.
  return "HTTP/1.0 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 12\r\n\r\n"
         "Bad Request\n";
}

bool http_module::serves_tcp(const sim_unit& /*unit*/, std::uint16_t port) const {
  return port == PORT_DEVICE_HTTP;
}

void http_module::on_tcp_data(sim_context& ctx, sim_connection& connection,
                              const std::uint8_t* data, std::size_t size) {
  if (!take_bytes(connection, data, size)) return;
  stream_session& session = session_of(connection);
  const http_parse p = parse_http_request(session.buffer.data(), session.buffer.size());
  if (p.state == http_parse::need_more) {
    // Only a header that never ends can grow the buffer: a body is waited
    // for only up to its stated length, which is bounded.
    if (session.buffer.find("\r\n\r\n") == std::string::npos)
      within_limit(ctx, connection, HTTP_HEADER_LIMIT, name());
    return;
  }
  // HTTP/1.0: one request per connection; what follows it is not read.
  session.finished = true;
  // Clearing the buffer also drops any bytes that came after the request.
  session.buffer.clear();
  if (p.state == http_parse::bad)
    refuse_bad(ctx, connection, p);
  else
    serve(ctx, connection, p.request);
}

}  // namespace volm::sim
