// How much of a web answer counts: Content-Length honoured (pieces waited
// for, short bodies refused), trailing blanks and line breaks allowed after
// the digits and nothing else, and blocks judged against the length the
// operation needs. First the reading rules on bytes alone, then against a
// web server on 127.0.0.1.
#include <algorithm>
#include <array>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devconfig/http_blocks.h"
#include "devconfig/http_response.h"
#include "devconfig_test_support.h"
#include "http_peer.h"
#include "platform/result_codes.h"
#include "support/useful.h"

namespace volm {
namespace {

using test::bytes;
using test::http_peer;

// The block functions take the host as a UTF-16 string.
constexpr const char16_t* loopback = u"127.0.0.1";
// The read buffer starts filled with this byte, so any write made by a refused read shows up as a
// changed byte.
constexpr std::uint8_t untouched = 0xAA;

// The length is given apart from the body, so a case can announce more or fewer bytes than follow;
// with_length(4, "13E8") sends the header, a blank line and the four digits.
std::string with_length(std::size_t length, const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(length) + "\r\n\r\n" + body;
}
// Without Content-Length, only the case's http_end can mark where the body stops.
std::string plain(const std::string& body) { return "HTTP/1.0 200 OK\r\n\r\n" + body; }

// --- The reading rules on bytes alone ------------------------------------------

struct body_case {
  const char* name;
  std::string response;
  // How the reading stopped, handed to http_response_body as if the connection had ended that way.
  http_end end;
  int expected;
  std::string body;  // what remains to be decoded
};

TEST(HttpResponse, BodyIsCheckedAndTrimmed) {
  // In these cases a fault in the header part (no blank line, a status other than 200, a bad or
  // clashing Content-Length, no bytes at all) expects RC_INVALID_OPERATION. A fault in the body,
  // or a body short of its announced length, expects RC_INVALID_DATA. A length of 6 covers four
  // digits plus CR LF, and that CR LF is still trimmed from what remains.
  const body_case cases[] = {
      {"plain", plain("13E8"), http_end::paused, RC_SUCCESS, "13E8"},
      {"line feed after", plain("13E8\n"), http_end::closed, RC_SUCCESS, "13E8"},
      {"CR LF after", plain("13E8\r\n"), http_end::paused, RC_SUCCESS, "13E8"},
      {"blanks and breaks after", plain("13E8 \t\r\n \r\n"), http_end::paused, RC_SUCCESS, "13E8"},
      {"only blanks", plain(" \r\n"), http_end::paused, RC_SUCCESS, ""},
      {"blank inside", plain("13 E8"), http_end::paused, RC_INVALID_DATA, ""},
      {"blank before", plain(" 13E8"), http_end::paused, RC_INVALID_DATA, ""},
      {"letter after", plain("13E8\r\nX"), http_end::paused, RC_INVALID_DATA, ""},
      {"NUL after", plain(std::string("13E8\0", 5)), http_end::paused, RC_INVALID_DATA, ""},
      {"odd non-hex last", plain("0A0B0CZ"), http_end::paused, RC_INVALID_DATA, ""},
      {"length met", with_length(4, "13E8"), http_end::length_reached, RC_SUCCESS, "13E8"},
      {"length counts the line end", with_length(6, "13E8\r\n"), http_end::length_reached,
       RC_SUCCESS, "13E8"},
      {"bytes past the length ignored", with_length(4, "13E8junk"), http_end::closed, RC_SUCCESS,
       "13E8"},
      {"cut short of the length", with_length(384, "0A0B"), http_end::closed, RC_INVALID_DATA, ""},
      {"huge length", with_length(999999999, "0A0B"), http_end::time_limit, RC_INVALID_DATA, ""},
      {"length not a number", "HTTP/1.0 200 OK\r\nContent-Length: 4x\r\n\r\n13E8", http_end::closed,
       RC_INVALID_OPERATION, ""},
      {"length without digits", "HTTP/1.0 200 OK\r\nContent-Length: \r\n\r\n13E8", http_end::closed,
       RC_INVALID_OPERATION, ""},
      {"length too long to be true",
       "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n13E8", http_end::closed,
       RC_INVALID_OPERATION, ""},
      {"two lengths that disagree",
       "HTTP/1.0 200 OK\r\nContent-Length: 4\r\nContent-Length: 6\r\n\r\n13E8\r\n",
       http_end::closed, RC_INVALID_OPERATION, ""},
      {"length name in any case", "HTTP/1.0 200 OK\r\ncontent-LENGTH:4\r\n\r\n13E8xx",
       http_end::length_reached, RC_SUCCESS, "13E8"},
      {"length only in the body is no header", plain("Content-Length: 2\r\n"), http_end::closed,
       RC_INVALID_DATA, ""},
      {"no length, still coming at the time limit", plain("0A0B0C0D0E0F"), http_end::time_limit,
       RC_INVALID_DATA, ""},
      {"no blank line", "HTTP/1.0 200 OK\r\n13E8", http_end::closed, RC_INVALID_OPERATION, ""},
      {"status not 200", "HTTP/1.0 404 Not Found\r\n\r\n13E8", http_end::closed,
       RC_INVALID_OPERATION, ""},
      {"nothing", "", http_end::closed, RC_INVALID_OPERATION, ""},
  };
  for (const body_case& c : cases) {
    SCOPED_TRACE(c.name);
    http_body body;
    // On failure the body is not compared, since the cases set no rule for it.
    EXPECT_EQ(http_response_body(c.response.data(), c.response.size(), c.end, &body), c.expected);
    if (c.expected == RC_SUCCESS) {
      // The body is a pointer and a length, not a terminated string, so it is copied out with its
      // length.
      EXPECT_EQ(std::string(body.data, body.length), c.body);
    }
  }
}

// Feeds every prefix of one response, from no bytes to all of them, as if it arrived a byte at a
// time.
TEST(HttpResponse, HeaderIsFoundWhileStillArriving) {
  const std::string full = with_length(4, "13E8");
  // The body is the last four bytes, so this is the offset just past the blank line.
  const std::size_t body_at = full.size() - 4;
  for (std::size_t n = 0; n <= full.size(); ++n) {
    SCOPED_TRACE(n);
    const http_header_info h = http_read_header(full.data(), n);
    // Complete exactly when the prefix holds the whole CR LF CR LF; with one byte fewer it must
    // still read as incomplete.
    EXPECT_EQ(h.complete, n >= body_at);
    if (h.complete) {
      EXPECT_EQ(h.body_offset, body_at);
      EXPECT_EQ(h.content_length, 4u);
    }
  }
  // 23 bytes is all of plain("13E8"): a 15-byte status line, two 2-byte line ends and four digits.
  // With no Content-Length header, the length reads as HTTP_NO_LENGTH.
  EXPECT_EQ(http_read_header(plain("13E8").data(), 23).content_length, HTTP_NO_LENGTH);
  EXPECT_TRUE(http_status_accepted_so_far(nullptr, 0));  // nothing has come yet
  // "HTTP/1.0 2" could still become a 200 status and passes, while "HTTP/1.1" is expected to fail
  // even before the status code arrives.
  EXPECT_TRUE(http_status_accepted_so_far("HTTP/1.0 2", 10));
  EXPECT_FALSE(http_status_accepted_so_far("HTTP/1.1", 8));
}

// --- Against a web server --------------------------------------------------------

struct get_outcome {
  // No case expects -1, so a read that never stored its result fails the check.
  int result = -1;
  // Only block_get fills this; block_get_whole has no count parameter.
  std::size_t count = 0;
  double elapsed_ms = 0;
  // 192 bytes, the same length as unit_info_bytes.
  std::array<std::uint8_t, 192> buffer{};
};

get_outcome get_block(const test::http_behaviour& behaviour, bool whole) {
  // Each read gets a fresh server on its own port, so the cases can run at the same time.
  http_peer peer(behaviour);
  get_outcome o;
  o.buffer.fill(untouched);
  // The timing covers only the call, not the server's start or end.
  const long double start = clock_ms();
  o.result = whole ? block_get_whole(loopback, BLOCK_UNIT_INFO, o.buffer.data(), o.buffer.size(),
                                     peer.port())
                   : block_get(loopback, BLOCK_UNIT_INFO, o.buffer.data(), o.buffer.size(),
                               &o.count, peer.port());
  o.elapsed_ms = static_cast<double>(clock_ms() - start);
  // Waits for the server thread to finish its session; the request it recorded is not checked
  // here.
  peer.finish();
  return o;
}

bytes unit_info_bytes() {
  bytes b(192);
  // Byte i is i*5+1 cut to 8 bits: byte 0 is 0x01, byte 51 wraps to 0x00, and byte 191 is 956 mod
  // 256 = 0xBC.
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 5 + 1);
  return b;
}

struct served_case {
  const char* name;
  test::http_behaviour behaviour;
  bool whole;  // block_get_whole: the operation needs all 192 bytes
  int expected;
  // Bounds on the measured time in ms: the lower one shows the read waited, the upper one that it
  // gave up in time.
  double min_ms;
  double max_ms;
};

// Digits every 10 ms for longer than any answer may take, no length: an
// endless body, never a pause long enough to pass for its end.
test::http_behaviour endless_trickle() {
  // 400 pieces 10 ms apart take at least 4000 ms, well past the 3200 ms upper bound of the case
  // that uses them.
  test::http_behaviour b{plain("0123456789ABCDEF"), false, false};
  for (int i = 0; i < 400; ++i) b.later.push_back({10, "0123456789ABCDEF"});
  return b;
}

// The cases that wait for the real time limits run side by side.
TEST(HttpBlocks, AnswersAreReadAsLongAsTheyAnnounce) {
  // 192 bytes give 384 hex digits; splitting at 200 digits puts the cut after 100 bytes.
  const std::string digits = test::hex_upper(unit_info_bytes());
  const std::string first_half = digits.substr(0, 200);
  const std::string second_half = digits.substr(200);
  // The first two cases expect at least 290 ms, because the rest arrives only after 300 ms in all.
  // The second announces two bytes beyond the digits for CR LF, and the server keeps the line
  // open, so only reaching the length can end it. Cases bounded 2450 to 3200 ms wait for the time
  // limit and must fail although bytes kept coming. "40 digits" and "8 digits" leave the line open
  // with no length, yet must end within a second, short of 192 bytes.
  const served_case cases[] = {
      {"two pieces 300 ms apart with a length",
       {with_length(digits.size(), first_half), false, false, {{300, second_half}}},
       true,
       RC_SUCCESS,
       290,
       1000},
      {"three pieces and a line end, then the unit keeps the line open",
       {with_length(digits.size() + 2, first_half),
        false,
        false,
        {{150, second_half.substr(0, 50)}, {150, second_half.substr(50) + "\r\n"}}},
       true,
       RC_SUCCESS,
       290,
       1000},
      {"line end after the digits, closed",
       {plain(digits + "\r\n"), true, false},
       true,
       RC_SUCCESS,
       0,
       1000},
      {"closed mid-body with a length",
       {with_length(digits.size(), first_half), true, false},
       true,
       RC_INVALID_DATA,
       0,
       1000},
      {"closed mid-body without a length",
       {plain(first_half), true, false},
       true,
       RC_INVALID_DATA,
       0,
       1000},
      {"40 digits", {plain(digits.substr(0, 40)), false, false}, true, RC_INVALID_DATA, 0, 1000},
      {"8 digits", {plain(digits.substr(0, 8)), false, false}, true, RC_INVALID_DATA, 0, 1000},
      {"huge length, then silence",
       {with_length(999999999, digits), false, false},
       true,
       RC_INVALID_DATA,
       2450,
       3200},
      {"length never reached, then silence",
       {with_length(digits.size() + 10, digits), false, false},
       true,
       RC_INVALID_DATA,
       2450,
       3200},
      {"endless trickle without a length", endless_trickle(), true, RC_INVALID_DATA, 2450, 3200},
      {"garbage after the digits",
       {plain(digits + "\r\n<html>"), true, false},
       true,
       RC_INVALID_DATA,
       0,
       1000},
  };
  // Every case blocks on its own thread, so the three that wait for the time limit cost one wait
  // instead of three. The lambdas refer into cases, which outlives every future because each one
  // is collected below.
  std::vector<std::future<get_outcome>> running;
  for (const served_case& c : cases) {
    running.push_back(
        std::async(std::launch::async, [&c] { return get_block(c.behaviour, c.whole); }));
  }
  // running[i] belongs to cases[i], since both were filled in the same order.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const served_case& c = cases[i];
    SCOPED_TRACE(c.name);
    const get_outcome o = running[i].get();
    EXPECT_EQ(o.result, c.expected);
    EXPECT_GE(o.elapsed_ms, c.min_ms);
    EXPECT_LT(o.elapsed_ms, c.max_ms);
    // The expected buffer holds only fill bytes unless the read succeeded. The hex comparison
    // prints a readable difference.
    bytes expected(o.buffer.size(), untouched);
    if (c.expected == RC_SUCCESS) expected = unit_info_bytes();
    EXPECT_EQ(test::hex_upper(bytes(o.buffer.begin(), o.buffer.end())), test::hex_upper(expected))
        << "a failed read must leave the buffer as it was";
  }
}

TEST(HttpBlocks, ShortBlockIsStillCountedByThePlainRead) {
  // block_get itself reports what came; judging it is the operation's job.
  const get_outcome o = get_block({plain("0A0B0C0D\r\n"), false, false}, false);
  // Eight digits and a CR LF succeed with a count of 4, although the buffer holds 192.
  EXPECT_EQ(o.result, RC_SUCCESS);
  EXPECT_EQ(o.count, 4u);
  EXPECT_EQ(o.buffer[0], 0x0A);
  // The byte after the four decoded ones still holds the fill byte, so nothing past the count is
  // written.
  EXPECT_EQ(o.buffer[4], untouched);
}

TEST(HttpBlocks, PostAcceptsALineEndAfterTheStatusWord) {
  // Both replies end with a line end after the four digits; in the second, the Content-Length of 5
  // counts the lone LF.
  for (const char* reply :
       {"HTTP/1.0 200 OK\r\n\r\n13E8\r\n", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n13E8\n"}) {
    SCOPED_TRACE(reply);
    http_peer peer({reply, false, false});
    const std::uint8_t record[4] = {0x01, 0x07, 0x00, 0x00};
    EXPECT_EQ(block_post(loopback, BLOCK_SERIAL_SET, record, sizeof record, peer.port()),
              RC_SUCCESS);
  }
}

}  // namespace
}  // namespace volm
