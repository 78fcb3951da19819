// The pieces of the configuration blocks that need no network: reading a
// request, the rules of each block, the answer bodies, the faults' shaping
// of a reply, and the identity block read back from its bytes.
#include "sim/config_blocks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "http_support.h"
#include "protocol/dev_frame.h"
#include "sim/hex_text.h"
#include "sim/http_module.h"
#include "sim/http_request.h"
#include "sim/misbehaviour.h"

namespace volm::sim {
namespace {

using namespace test;

http_parse parse(const std::string& text) { return parse_http_request(text.data(), text.size()); }

// The request comes from the test support as the program would send it. The expected agent text is
// whatever that builder puts in its header.
TEST(HttpRequest, TheProgramsRequestsAreRead) {
  const std::string get = get_request("/E900.b2", "192.168.1.50");
  const http_parse g = parse(get);
  ASSERT_EQ(g.state, http_parse::complete);
  EXPECT_EQ(g.request.method, "GET");
  EXPECT_TRUE(g.request.is_block);
  EXPECT_EQ(g.request.block, 0xE900);
  EXPECT_EQ(g.request.host, "192.168.1.50");
  EXPECT_EQ(g.request.agent, "VOLMCfg v1.6");
  EXPECT_EQ(g.request.request_line, "GET /E900.b2 HTTP/1.0");
  // A GET has no body here, so the consumed size is the whole text. A caller can drop exactly that
  // many bytes from its buffer.
  EXPECT_EQ(g.request.size, get.size());

  const std::string post = post_request("/E813.b2", "01070000");
  // Bytes after the request (HTTP/1.0 has one per connection) are not part of it.
  const http_parse p = parse(post + "junk");
  ASSERT_EQ(p.state, http_parse::complete);
  EXPECT_EQ(p.request.method, "POST");
  EXPECT_EQ(p.request.block, 0xE813);
  EXPECT_EQ(p.request.body, "01070000");
  // size stops at the end of the body that Content-Length declares, so the four trailing junk
  // bytes are not counted in it.
  EXPECT_EQ(p.request.size, post.size());
}

TEST(HttpRequest, UnfinishedRequestsWaitAndEveryPrefixIsSafe) {
  const std::string post = post_request("/E8A1.b2", login_body("user", "5829"));
  // Every cut of the request is either still waiting or, once whole, read.
  for (std::size_t n = 0; n < post.size(); ++n) {
    SCOPED_TRACE(n);
    // A copy of exactly n bytes, so a read past the count shows up under ASan.
    const std::vector<char> piece(post.begin(), post.begin() + static_cast<long>(n));
    EXPECT_EQ(parse_http_request(piece.data(), piece.size()).state, http_parse::need_more);
  }
  // Only the full text completes. The loop above stops at one byte short, and that cut must still
  // wait rather than be read as a finished request.
  EXPECT_EQ(parse(post).state, http_parse::complete);
}

TEST(HttpRequest, MalformedRequestsAreBadWithTheirProblem) {
  struct bad_case {
    std::string text;
    const char* problem;
  };
  // Each case names the check that refuses it. A double space or a fourth word breaks the request
  // line. A lower-case method fails as a method, not as a request line. A header without a colon
  // or with an empty name is a header fault. A POST needs exactly one Content-Length made only of
  // digits, and 4097 is already too large. A duplicate length is refused even when both values are
  // sound.
  const bad_case cases[] = {
      {"\r\n\r\n", "request-line"},
      {"GET /E900.b2\r\n\r\n", "request-line"},
      {"GET  /E900.b2 HTTP/1.0\r\n\r\n", "request-line"},
      {"GET /E900.b2 HTTP/1.0 x\r\n\r\n", "request-line"},
      {"PUT /E900.b2 HTTP/1.0\r\n\r\n", "method"},
      {"get /E900.b2 HTTP/1.0\r\n\r\n", "method"},
      {"GET /E900.b2 HTTP/2.0\r\n\r\n", "version"},
      {"GET /E900.b2 HTTP/1.0\r\nHost unit\r\n\r\n", "header"},
      {"GET /E900.b2 HTTP/1.0\r\n: x\r\n\r\n", "header"},
      {"POST /E813.b2 HTTP/1.0\r\n\r\n", "content-length"},
      {"POST /E813.b2 HTTP/1.0\r\nContent-Length: x8\r\n\r\n", "content-length"},
      {"POST /E813.b2 HTTP/1.0\r\nContent-Length: -8\r\n\r\n", "content-length"},
      {"POST /E813.b2 HTTP/1.0\r\nContent-Length: 4097\r\n\r\n", "content-length"},
      {"POST /E813.b2 HTTP/1.0\r\nContent-Length: 8\r\nContent-Length: 6\r\n\r\n",
       "content-length"},
      {"GET /E900.b2 HTTP/1.0\r\nX: " + std::string(HTTP_HEADER_LIMIT, 'a') + "\r\n\r\n",
       "header-size"},
  };
  // The last case fills one header value to HTTP_HEADER_LIMIT. The head then exceeds the limit and
  // is refused as header-size instead of waiting for more bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    const http_parse p = parse(c.text);
    EXPECT_EQ(p.state, http_parse::bad);
    // The problem is compared as text, not as a pointer, so only the wording matters.
    EXPECT_STREQ(p.problem, c.problem);
  }
}

TEST(HttpRequest, OnlyTheProgramsBlockNamesAreBlocks) {
  struct target_case {
    const char* target;
    bool is_block;
    std::uint16_t block;
  };
  // A block target is exactly a slash, four upper-case hex digits and the lower-case ".b2" suffix.
  // A lower-case digit, a capital B, three or five digits, a tail, a missing slash or a non-hex
  // letter each leave is_block false.
  const target_case cases[] = {
      {"/E900.b2", true, 0xE900}, {"/0000.b2", true, 0x0000}, {"/FFFF.b2", true, 0xFFFF},
      {"/e900.b2", false, 0},     {"/E900.B2", false, 0},     {"/E90.b2", false, 0},
      {"/E9000.b2", false, 0},    {"/E900.b2x", false, 0},    {"/", false, 0},
      {"E900.b2", false, 0},      {"/E9G0.b2", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const http_parse p = parse(get_request(c.target));
    // A target that is not a block is not a parse error: the request still completes and only
    // is_block tells the two apart.
    ASSERT_EQ(p.state, http_parse::complete);
    EXPECT_EQ(p.request.is_block, c.is_block);
    // The block number is checked only for block targets, because it is meaningless otherwise.
    if (c.is_block) {
      EXPECT_EQ(p.request.block, c.block);
    }
  }
}

TEST(HexText, BytesAndWordsAreWrittenAsTheProgramReadsThem) {
  const std::uint8_t bytes[] = {0x01, 0x07, 0x00, 0xAF};
  // Each byte becomes two upper-case digits, kept in memory order.
  EXPECT_EQ(hex_text(bytes, 4), "010700AF");
  // A 16-bit word is written low byte first: 0xE813 gives "13" then "E8", and 0x8007 gives "0780".
  // Later status answers in this file use this form.
  EXPECT_EQ(word_text(0xE813), "13E8");
  EXPECT_EQ(word_text(0x8007), "0780");
  // out starts with the sentinel 9. On success it is replaced by exactly the decoded bytes, and
  // lower-case digits are accepted.
  std::vector<std::uint8_t> out = {9};
  ASSERT_TRUE(bytes_of_hex("010700af", 8, &out));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x01, 0x07, 0x00, 0xAF}));
  // An odd digit count, a non-hex letter, a space or a sign each make the decode fail. The
  // sentinel shows that out is left as it was when that happens.
  for (const char* bad : {"010", "0G", "0 ", "-1"}) {
    out = {9};
    EXPECT_FALSE(bytes_of_hex(bad, std::strlen(bad), &out)) << bad;
    EXPECT_EQ(out, std::vector<std::uint8_t>{9}) << bad;
  }
}

// Only the name, address, identity and serial are set; every other field keeps sim_unit's
// defaults.
sim_unit block_unit() {
  sim_unit u;
  u.name = "b";
  // The address is held in network byte order, as htonl produces it.
  u.address = htonl(0x7F4D0001);
  u.ident = {"KVELO5-GW", "G1", "VOLM", "SN000001", 512, {}, ""};
  // These four serial bytes are what the serial read block answers, as "00070000".
  u.serial = {0, 7, 0, 0};
  return u;
}

// Gives hex text for a body of the given byte count, two '0' digits per byte, so zeros(32) is 64
// characters long.
std::string zeros(std::size_t bytes) { return std::string(2 * bytes, '0'); }

// Every rule of the block table, logged in and not.
TEST(ConfigBlocks, EachBlockFollowsItsRule) {
  const sim_unit unit = block_unit();
  std::uint8_t info[UNIT_INFO_SIZE];
  // The unit info read must answer exactly the block that build_unit_info makes, written in hex.
  build_unit_info(unit, info);
  const std::string info_hex = hex_text(info, sizeof info);
  struct rule_case {
    const char* what;
    bool post;
    std::uint16_t block;
    std::string body;
    bool logged_in;
    std::string answer;
    block_action action;
  };
  // Reads need no login. Writes other than the login answer "0780" (0x8007 in word form) when
  // logged out. A body of the wrong byte count, with odd digits or not in hex answers "0380".
  // Reading a write block, writing a read block, or using an unknown block answers "0280". User
  // names match exactly, so "User" and "userx" fail. Successful writes answer a word in the same
  // low-byte-first form, such as "A1E8" for the login.
  const rule_case cases[] = {
      {"unit info", false, BLOCK_UNIT_INFO, "", false, info_hex, block_action::none},
      {"serial record", false, BLOCK_SERIAL_GET, "", false, "00070000", block_action::none},
      {"login", true, BLOCK_LOGIN, login_body("user", "5829"), false, "A1E8", block_action::login},
      {"login again", true, BLOCK_LOGIN, login_body("user", "5829"), true, "A1E8",
       block_action::login},
      {"logout", true, BLOCK_LOGIN, zeros(32), true, "A1E8", block_action::logout},
      {"wrong password", true, BLOCK_LOGIN, login_body("user", "5830"), false, "0380",
       block_action::none},
      {"wrong user", true, BLOCK_LOGIN, login_body("User", "5829"), false, "0380",
       block_action::none},
      {"user with a tail", true, BLOCK_LOGIN, login_body("userx", "5829"), false, "0380",
       block_action::none},
      {"login of 31 bytes", true, BLOCK_LOGIN, login_body("user", "5829").substr(2), false, "0380",
       block_action::none},
      {"login not hex", true, BLOCK_LOGIN, "Z" + login_body("user", "5829").substr(1), false,
       "0380", block_action::none},
      {"identity", true, BLOCK_IDENT, zeros(64), true, "11E8", block_action::set_ident},
      {"identity logged out", true, BLOCK_IDENT, zeros(64), false, "0780", block_action::none},
      {"identity of 63 bytes", true, BLOCK_IDENT, zeros(63), true, "0380", block_action::none},
      {"serial", true, BLOCK_SERIAL_SET, "01080000", true, "13E8", block_action::set_serial},
      {"serial logged out", true, BLOCK_SERIAL_SET, "01080000", false, "0780", block_action::none},
      {"serial of 5 bytes", true, BLOCK_SERIAL_SET, "0108000000", true, "0380", block_action::none},
      {"serial odd digits", true, BLOCK_SERIAL_SET, "0108000", true, "0380", block_action::none},
      {"restart", true, BLOCK_RESTART, "0123456789ABCDEF", true, "EFE8", block_action::restart},
      {"restart logged out", true, BLOCK_RESTART, zeros(8), false, "0780", block_action::none},
      {"restart of 4 bytes", true, BLOCK_RESTART, zeros(4), true, "0380", block_action::none},
      {"read a write block", false, BLOCK_SERIAL_SET, "", true, "0280", block_action::none},
      {"read the login", false, BLOCK_LOGIN, "", true, "0280", block_action::none},
      {"write the unit info", true, BLOCK_UNIT_INFO, zeros(192), true, "0280", block_action::none},
      {"write the serial read block", true, BLOCK_SERIAL_GET, "01080000", true, "0280",
       block_action::none},
      {"unknown block read", false, 0xE999, "", true, "0280", block_action::none},
      {"unknown block written", true, 0xE999, zeros(4), true, "0280", block_action::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // answer_block makes the decision and answer_body turns it into the hex text sent for that
    // block and method.
    const block_answer a = answer_block(unit, c.post, c.block, c.body, c.logged_in);
    EXPECT_EQ(answer_body(c.block, c.post, a), c.answer);
    EXPECT_EQ(a.action, c.action);
    // Whenever a block acts, its payload must be the body decoded from hex. This is how the action
    // carries exactly the bytes that were written.
    if (c.action != block_action::none) {
      std::vector<std::uint8_t> bytes;
      ASSERT_TRUE(bytes_of_hex(c.body.data(), c.body.size(), &bytes));
      EXPECT_EQ(a.payload, bytes);
    }
  }
}

TEST(ConfigBlocks, IdentityBytesComeBackUnchanged) {
  sim_unit unit = block_unit();
  std::uint8_t block[DEV_INFO_SIZE];
  // build_ident lays the unit's identity out over all DEV_INFO_SIZE bytes; the test then
  // overwrites parts of it.
  build_ident(unit, block);
  // A name overwritten in its first bytes keeps the rest after the NUL, as
  // the special configuration writes it; the two unnamed bytes are kept too.
  std::memcpy(block, "VQK6310\0", 8);
  std::memcpy(block + dev_info_offset::model, "TW9\0", 4);
  block[50] = 0xAB;
  block[51] = 0xCD;
  std::memset(block + dev_info_offset::sdata, 'S', SDATA_WIDTH);  // full width, no NUL
  unit.ident = ident_from_bytes(block);
  // The expected name runs past the written NUL to the 'W' left over from "KVELO5-GW", whose ninth
  // character sits just after the 8 copied bytes.
  EXPECT_EQ(unit.ident.device_name, std::string("VQK6310\0W", 9));
  // The model field stops at its NUL.
  EXPECT_EQ(unit.ident.model, "TW9");
  // sdata fills its whole width with no terminator.
  EXPECT_EQ(unit.ident.sdata, std::string(SDATA_WIDTH, 'S'));
  std::uint8_t again[DEV_INFO_SIZE];
  // Rebuilding from the read-back identity must give byte-identical output, including bytes 50 and
  // 51. So ident_from_bytes has to keep everything that build_ident writes.
  build_ident(unit, again);
  EXPECT_EQ(hex_text(again, sizeof again), hex_text(block, sizeof block));
}

// The faults that win over others, and which leave the unit untouched.
TEST(HttpReply, FaultsShapeTheReplyInTheirOrder) {
  const std::string login = post_request("/E8A1.b2", login_body("user", "5829"));
  // One parsed login request is shared by every case; each case only changes the unit's fault
  // bits.
  const http_request request = parse(login).request;
  struct fault_case {
    const char* what;
    unsigned faults;
    http_delivery delivery;
    std::string answer;
    std::string status_line;
    std::string body;
    bool acts;
    std::string fault;
  };
  const std::string ok = "HTTP/1.0 200 OK";
  // Precedence is: silent over everything, then 404, then the statuses in the order 8007, 8001,
  // 8002. A status body is its word ("0780" for 0x8007) and stops the login from acting. Short
  // drops the last digit and beats odd, which appends a "0". Drip combines with short. Endless
  // wins over both short and drip. The names of all faults that took effect are joined with '+'.
  const fault_case cases[] = {
      {"none", 0, http_delivery::whole, "ok", ok, "A1E8", true, "none"},
      {"silent beats all", FAULT_HTTP_SILENT | FAULT_HTTP_404 | FAULT_HTTP_DRIP,
       http_delivery::none, "none", "", "", false, "http_silent"},
      {"404 beats status", FAULT_HTTP_404 | FAULT_HTTP_STATUS_8007 | FAULT_HTTP_SHORT_BODY,
       http_delivery::whole, "404", "HTTP/1.0 404 Not Found", "Not Found\n", false, "http_404"},
      {"8007", FAULT_HTTP_STATUS_8007 | FAULT_HTTP_STATUS_8001, http_delivery::whole, "0x8007", ok,
       "0780", false, "http_status_8007"},
      {"8001", FAULT_HTTP_STATUS_8001 | FAULT_HTTP_STATUS_8002, http_delivery::whole, "0x8001", ok,
       "0180", false, "http_status_8001"},
      {"8002", FAULT_HTTP_STATUS_8002, http_delivery::whole, "0x8002", ok, "0280", false,
       "http_status_8002"},
      {"short beats odd", FAULT_HTTP_SHORT_BODY | FAULT_HTTP_ODD_BODY, http_delivery::whole, "ok",
       ok, "A1E", true, "http_short_body"},
      {"odd", FAULT_HTTP_ODD_BODY, http_delivery::whole, "ok", ok, "A1E80", true, "http_odd_body"},
      {"drip with a short body", FAULT_HTTP_DRIP | FAULT_HTTP_SHORT_BODY, http_delivery::drip, "ok",
       ok, "A1E", true, "http_short_body+http_drip"},
      {"endless beats short and drip", FAULT_HTTP_ENDLESS | FAULT_HTTP_SHORT_BODY | FAULT_HTTP_DRIP,
       http_delivery::endless, "ok", ok, std::string(), true, "http_endless"},
      {"status spoiled by odd", FAULT_HTTP_STATUS_8002 | FAULT_HTTP_ODD_BODY, http_delivery::whole,
       "0x8002", ok, "02800", false, "http_status_8002+http_odd_body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim_unit unit = block_unit();
    unit.faults = c.faults;
    const http_reply r = plan_reply(unit, request, false);
    EXPECT_EQ(r.delivery, c.delivery);
    EXPECT_EQ(r.answer, c.answer);
    // The status line is the head up to its first CRLF. For a silent reply the head is empty, and
    // the substring is empty too.
    EXPECT_EQ(r.head.substr(0, r.head.find("\r\n")), c.status_line);
    EXPECT_EQ(r.acts, c.acts);
    EXPECT_EQ(r.fault, c.fault);
    // An endless reply announces no length, and its planned body is one piece of
    // HTTP_ENDLESS_PIECE bytes.
    if (c.delivery == http_delivery::endless) {
      EXPECT_EQ(r.head.find("Content-Length"), std::string::npos);
      EXPECT_EQ(r.body.size(), HTTP_ENDLESS_PIECE);
    } else {
      EXPECT_EQ(r.body, c.body);
      // Whenever a head is sent, its Content-Length must be the planned body's real size and must
      // be followed by the blank line. Short and odd bodies are therefore announced at their
      // spoiled length.
      if (!r.head.empty()) {
        EXPECT_NE(r.head.find("Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n"),
                  std::string::npos)
            << r.head;
      }
    }
  }
}

// Misbehaviours spoil the answer after the faults: what is sent, how, and
// whether the login still takes.
TEST(HttpReply, MisbehavioursShapeHeadBodyAndDelivery) {
  const http_request request = parse(post_request("/E8A1.b2", login_body("user", "5829"))).request;
  struct misbehaviour_case {
    const char* what;
    unsigned misbehaviour;
    bool restarted;
    http_delivery delivery;
    std::string head_start;  // "" = no head at all
    std::string length;      // the Content-Length sent
    std::string body;
    bool acts;
    std::string fault;
  };
  // This status line includes its CRLF, so head_start checks the whole first line.
  const std::string ok = "HTTP/1.0 200 OK\r\n";
  // A trailing break adds a CRLF to the body and counts it (6). Close mid-body still announces 4
  // but plans only "A1". Huge length announces HTTP_HUGE_LENGTH over the real 4 bytes and holds
  // the connection. The bad status uses letter O's for the zeros. No headers sends the bare body.
  // A refused login answers "0380" and does not act. A refused relogin applies only once the unit
  // has restarted; before that its fault stays "none".
  const misbehaviour_case cases[] = {
      {"trailing break", MIS_HTTP_TRAILING_BREAK, false, http_delivery::whole, ok, "6", "A1E8\r\n",
       true, "http_trailing_break"},
      {"close mid-body keeps the whole length", MIS_HTTP_CLOSE_MID_BODY, false,
       http_delivery::whole, ok, "4", "A1", true, "http_close_mid_body"},
      {"huge length, held open", MIS_HTTP_HUGE_LENGTH, false, http_delivery::held, ok,
       HTTP_HUGE_LENGTH, "A1E8", true, "http_huge_length"},
      {"bad status line", MIS_HTTP_BAD_STATUS, false, http_delivery::whole, "HTTP/1.0 2OO OK\r\n",
       "4", "A1E8", true, "http_bad_status"},
      {"no headers", MIS_HTTP_NO_HEADERS, false, http_delivery::whole, "", "", "A1E8", true,
       "http_no_headers"},
      {"pieces", MIS_HTTP_PIECES, false, http_delivery::pieces, ok, "4", "A1E8", true,
       "http_pieces"},
      {"login refused", MIS_HTTP_LOGIN_REFUSED, false, http_delivery::whole, ok, "4", "0380", false,
       "http_login_refused"},
      {"relogin refused before any restart", MIS_HTTP_RELOGIN_REFUSED, false, http_delivery::whole,
       ok, "4", "A1E8", true, "none"},
      {"relogin refused after a restart", MIS_HTTP_RELOGIN_REFUSED, true, http_delivery::whole, ok,
       "4", "0380", false, "http_relogin_refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim_unit unit = block_unit();
    unit.misbehaviour = c.misbehaviour;
    unit.restarted = c.restarted;
    const http_reply r = plan_reply(unit, request, false);
    EXPECT_EQ(r.delivery, c.delivery);
    // The head is compared only over the length of head_start. For the no-headers case that
    // compares nothing, so the next check requires the head to be empty.
    EXPECT_EQ(r.head.substr(0, c.head_start.size()), c.head_start);
    if (c.head_start.empty()) {
      EXPECT_EQ(r.head, "");
    } else {
      EXPECT_NE(r.head.find("Content-Length: " + c.length + "\r\n\r\n"), std::string::npos)
          << r.head;
    }
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.acts, c.acts);
    EXPECT_EQ(r.fault, c.fault);
  }
}

TEST(SimConfig, MisbehavioursAreNamedAndUnknownOnesRefused) {
  unsigned bit = 0;
  // A known name yields its single bit.
  ASSERT_TRUE(misbehaviour_from_name("http_relogin_refused", &bit));
  EXPECT_EQ(bit, MIS_HTTP_RELOGIN_REFUSED);
  EXPECT_FALSE(misbehaviour_from_name("http_nonsense", &bit));
  // The text joins the names of the set bits with '+', and no bits at all gives "none".
  EXPECT_EQ(misbehaviours_text(MIS_TCP_DRIP | MIS_SERIAL_OVERSIZED), "tcp_drip+serial_oversized");
  EXPECT_EQ(misbehaviours_text(0), "none");
}

}  // namespace
}  // namespace volm::sim
