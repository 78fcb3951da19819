// Block transfer over HTTP against a web server on 127.0.0.1: the exact
// request texts, the response rules (status line, blank line, status words
// sent low byte first, hexadecimal bodies), the collection's pause and time
// limits, the bound on the response and the login's own checks.
#include "devconfig/http_blocks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <future>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devconfig_test_support.h"
#include "http_peer.h"
#include "platform/result_codes.h"
#include "support/useful.h"

namespace volm {
namespace {

using test::bytes;
using test::http_behaviour;
using test::http_peer;

// The block functions take the host as a UTF-16 string.
constexpr const char16_t* loopback = u"127.0.0.1";
// This is 19 characters, but sizeof ok_head is 20 because it counts the closing NUL. response_of
// relies on that difference.
constexpr char ok_head[] = "HTTP/1.0 200 OK\r\n\r\n";
// Answers that end by a pause come back long before the 2500 ms limit.
constexpr double prompt_ms = 1000.0;

std::string ok(const std::string& body) { return ok_head + body; }

// Content-Length counts the hex text, at two characters per payload byte. For example, 4 payload
// bytes give Content-Length: 8.
std::string expected_post(const std::string& block_hex, const std::string& body) {
  return "POST /" + block_hex + ".b2 HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: VOLMCfg v1.6\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

double elapsed_since(long double start) { return static_cast<double>(clock_ms() - start); }

// --- POST ------------------------------------------------------------------

struct reply_case {
  const char* name;
  std::string reply;
  int expected;
  // When true, the server closes right after its answer, so the client's own close can no longer
  // be observed.
  bool close_after = false;
};

std::string reply_case_name(const testing::TestParamInfo<reply_case>& info) {
  return info.param.name;
}

// Names the case in gtest's messages instead of a dump of its bytes.
void PrintTo(const reply_case& c, std::ostream* os) { *os << c.name; }

class BlockPostReply : public testing::TestWithParam<reply_case> {};

// Every case posts the serial record 01 07 00 00 to block 0xE813, so every
// case also checks the request text byte for byte.
TEST_P(BlockPostReply, GivesTheResultOfTheStatusWord) {
  const reply_case& c = GetParam();
  http_peer peer({c.reply, c.close_after, false});
  // These four bytes become the 8-character body 01070000.
  const std::uint8_t record[4] = {0x01, 0x07, 0x00, 0x00};
  const long double start = clock_ms();
  // Every reply in this table must be judged within prompt_ms. Waiting for the 2500 ms collection
  // limit fails here even when the result is right.
  EXPECT_EQ(block_post(loopback, BLOCK_SERIAL_SET, record, sizeof record, peer.port()), c.expected);
  EXPECT_LT(elapsed_since(start), prompt_ms);
  // The path carries block 0xE813 high byte first, while a successful answer carries it low byte
  // first as 13E8.
  EXPECT_EQ(peer.finish(),
            "POST /E813.b2 HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: VOLMCfg v1.6\r\n"
            "Content-Length: 8\r\n\r\n01070000");
  // With close_after the server has already closed, so the test cannot tell whose close it saw.
  if (!c.close_after) {
    EXPECT_TRUE(peer.client_closed()) << "the connection was left open";
  }
}

// Status words are read low byte first, so 0780 is 0x8007 and 0180 is 0x8001. A body that is not
// exactly four hex digits is invalid data. A wrong status code, a wrong version or a missing blank
// line gives RC_INVALID_OPERATION. NulInsideHeaders passes a length of 24 so that the literal
// keeps its NUL.
INSTANTIATE_TEST_SUITE_P(
    HttpBlocks, BlockPostReply,
    testing::Values(
        // 0xE813 travels low byte first.
        reply_case{"BlockNumberLowByteFirst", ok("13E8"), RC_SUCCESS},
        reply_case{"LowerCaseDigits", ok("13e8"), RC_SUCCESS},
        reply_case{"ServerClosesAfterAnswer", ok("13E8"), RC_SUCCESS, true},
        reply_case{"ExtraHeaders", "HTTP/1.0 200 OK\r\nServer: unit\r\nX: y\r\n\r\n13E8",
                   RC_SUCCESS},
        // The status line is compared by length, not as a C string.
        reply_case{"NulInsideHeaders", std::string("HTTP/1.0 200 O\0K\r\n\r\n13E8", 24),
                   RC_SUCCESS},
        reply_case{"BlockNumberHighByteFirst", ok("E813"), RC_INVALID_DATA},
        reply_case{"StatusAccessDenied", ok("0780"), RC_ACCESS_DENIED},
        reply_case{"StatusBusy", ok("0180"), RC_BUSY},
        reply_case{"StatusInvalidData", ok("0280"), RC_INVALID_DATA},
        reply_case{"StatusInvalidParameter", ok("0380"), RC_INVALID_PARAMETER},
        reply_case{"StatusInvalidMode", ok("0480"), RC_INVALID_LEVEL},
        reply_case{"StatusPending", ok("0580"), RC_IO_PENDING},
        reply_case{"StatusFailed", ok("0680"), RC_INVALID_OPERATION},
        reply_case{"UnknownWord", ok("1234"), RC_INVALID_DATA},
        reply_case{"BodyOfThree", ok("13E"), RC_INVALID_DATA},
        reply_case{"BodyOfFive", ok("13E80"), RC_INVALID_DATA},
        reply_case{"EmptyBody", ok(""), RC_INVALID_DATA},
        reply_case{"NotHexadecimal", ok("13G8"), RC_INVALID_DATA},
        // Only the first blank line ends the headers.
        // Line breaks after the digits are how web servers end a body.
        reply_case{"SecondBlankLineInBody", ok("13E8\r\n\r\n"), RC_SUCCESS},
        reply_case{"NotFound", "HTTP/1.0 404 Not Found\r\n\r\n13E8", RC_INVALID_OPERATION},
        reply_case{"OtherVersion", "HTTP/1.1 200 OK\r\n\r\n13E8", RC_INVALID_OPERATION},
        reply_case{"NoSpaceAfterStatus", "HTTP/1.0 200\r\n\r\n13E8", RC_INVALID_OPERATION},
        reply_case{"NoBlankLine", "HTTP/1.0 200 OK\r\n13E8 and more text", RC_INVALID_OPERATION},
        reply_case{"NotHttpAtAll", "SSH-2.0-unit 13E8 13E8", RC_INVALID_OPERATION}),
    reply_case_name);

TEST(HttpBlocks, PostSendsEveryByteAsTwoUpperCaseDigits) {
  http_peer peer({ok("11E8"), false, false});
  bytes payload(256);
  // The bytes run from 255 down to 0 and so cover every value, each of which must appear as two
  // upper-case digits. 256 bytes give a 512-character body.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(255 - i);
  // The answer 11E8 is BLOCK_DEV_INFO's number low byte first, while the path carries it as E811.
  EXPECT_EQ(block_post(loopback, BLOCK_DEV_INFO, payload.data(), payload.size(), peer.port()),
            RC_SUCCESS);
  const std::string request = peer.finish();
  EXPECT_EQ(request, expected_post("E811", test::hex_upper(payload)));
  EXPECT_NE(request.find("Content-Length: 512\r\n"), std::string::npos);
}

TEST(HttpBlocks, PostOfNothingHasAnEmptyBody) {
  http_peer peer({ok("EFE8"), false, false});
  // A null payload with length 0 is accepted. NullPayload below is refused with a length of 4.
  EXPECT_EQ(block_post(loopback, BLOCK_RESTART, nullptr, 0, peer.port()), RC_SUCCESS);
  EXPECT_EQ(peer.finish(), expected_post("E8EF", ""));
}

// --- GET -------------------------------------------------------------------

constexpr std::uint8_t untouched = 0xAA;

struct get_case {
  const char* name;
  std::string reply;
  std::size_t capacity;
  int expected;
  std::size_t expected_count;
  bytes written;  // the buffer's first bytes afterwards; the rest stays untouched
};

std::string get_case_name(const testing::TestParamInfo<get_case>& info) { return info.param.name; }

void PrintTo(const get_case& c, std::ostream* os) { *os << c.name; }

// i * 7 + 3, cut to a byte, gives varied values, so a shifted or reordered copy shows up in the
// comparison.
bytes pattern(std::size_t n) {
  bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

bytes first(const bytes& b, std::size_t n) {
  // n must not exceed b.size().
  return bytes(b.begin(), b.begin() + static_cast<long>(n));
}

class BlockGetReply : public testing::TestWithParam<get_case> {};

TEST_P(BlockGetReply, FillsTheBufferUpToItsCapacity) {
  const get_case& c = GetParam();
  http_peer peer({c.reply, false, false});
  // The buffer is 256 bytes, but no case allows more than 192. The tail stays 0xAA, so any write
  // past the capacity shows up in the comparison.
  std::array<std::uint8_t, 256> buffer;
  buffer.fill(untouched);
  // Set to a value no case expects, which proves every outcome writes count, including 0 on
  // failure.
  std::size_t count = 12345;
  const long double start = clock_ms();
  EXPECT_EQ(block_get(loopback, BLOCK_UNIT_INFO, buffer.data(), c.capacity, &count, peer.port()),
            c.expected);
  EXPECT_LT(elapsed_since(start), prompt_ms);
  EXPECT_EQ(count, c.expected_count);
  bytes expected_buffer = c.written;
  expected_buffer.resize(buffer.size(), untouched);
  // Compared as hex text so that a mismatch prints readably.
  EXPECT_EQ(test::hex_upper(bytes(buffer.begin(), buffer.end())), test::hex_upper(expected_buffer));
  // A GET carries BLOCK_UNIT_INFO's number E900 in its path and has no body and no Content-Length.
  EXPECT_EQ(peer.finish(),
            "GET /E900.b2 HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: VOLMCfg v1.6\r\n\r\n");
  EXPECT_TRUE(peer.client_closed()) << "the connection was left open";
}

// LongerThanTheBuffer reports all 200 decoded bytes in count even though only 192 fit. NoRoomAtAll
// writes nothing yet reports 3. 00E9 is the block number low byte first, and a GET refuses it even
// though a POST would take it as success.
INSTANTIATE_TEST_SUITE_P(
    HttpBlocks, BlockGetReply,
    testing::Values(
        // 400 digits are 200 bytes, of which the 192-byte block takes 192.
        get_case{"LongerThanTheBuffer", ok(test::hex_upper(pattern(200))), 192, RC_SUCCESS, 200,
                 first(pattern(200), 192)},
        get_case{"WholeBlock", ok(test::hex_upper(pattern(192))), 192, RC_SUCCESS, 192,
                 pattern(192)},
        get_case{"ShorterThanTheBuffer", ok("0A0B0C"), 192, RC_SUCCESS, 3, {0x0A, 0x0B, 0x0C}},
        get_case{"OddLastDigitIgnored", ok("0A0B0C7"), 192, RC_SUCCESS, 3, {0x0A, 0x0B, 0x0C}},
        get_case{"LowerCaseDigits", ok("0a0bfc"), 192, RC_SUCCESS, 3, {0x0A, 0x0B, 0xFC}},
        get_case{"NoRoomAtAll", ok("0A0B0C"), 0, RC_SUCCESS, 3, {}},
        get_case{"StatusWord", ok("0780"), 192, RC_ACCESS_DENIED, 0, {}},
        get_case{"StatusBusy", ok("0180"), 192, RC_BUSY, 0, {}},
        // Four characters or fewer never succeed, not even the block number.
        get_case{"BlockNumberIsNoSuccess", ok("00E9"), 192, RC_INVALID_DATA, 0, {}},
        get_case{"ShortBody", ok("0A"), 192, RC_INVALID_DATA, 0, {}},
        get_case{"EmptyBody", ok(""), 192, RC_INVALID_DATA, 0, {}},
        get_case{"NotHexadecimal", ok("0A0B0C0DZZ"), 192, RC_INVALID_DATA, 0, {}},
        get_case{
            "NotFound", "HTTP/1.0 404 Not Found\r\n\r\n0A0B0C0D", 192, RC_INVALID_OPERATION, 0, {}},
        get_case{"NoBlankLine", "HTTP/1.0 200 OK\r\n0A0B0C0D", 192, RC_INVALID_OPERATION, 0, {}}),
    get_case_name);

// --- The bound on the response ----------------------------------------------

struct bound_outcome {
  int result = -1;
  std::size_t count = 0;
  double elapsed_ms = 0;
  std::size_t sent = 0;
  // Read back from buffer[0]. A response that wrote nothing leaves it at 0xAA.
  std::uint8_t first_byte = untouched;
};

// The 192-byte buffer is smaller than a bound-sized response, so only the result, count and first
// byte are compared. bytes_sent tells how much the server pushed before the client stopped.
bound_outcome get_against(const http_behaviour& behaviour) {
  http_peer peer(behaviour);
  bound_outcome o;
  std::uint8_t buffer[192];
  std::fill(std::begin(buffer), std::end(buffer), untouched);
  const long double start = clock_ms();
  o.result = block_get(loopback, BLOCK_UNIT_INFO, buffer, sizeof buffer, &o.count, peer.port());
  o.elapsed_ms = elapsed_since(start);
  peer.finish();
  o.sent = peer.bytes_sent();
  o.first_byte = buffer[0];
  return o;
}

// A response of `total` bytes: the success head, then "0A" pairs.
std::string response_of(std::size_t total) {
  // Appends one character per pass until total is reached, choosing A or 0 by the parity of the
  // position after the head.
  std::string r = ok_head;
  while (r.size() < total) r += (r.size() - sizeof ok_head) % 2 == 0 ? "A" : "0";
  // Index 19 is the first body character. A '0' there makes the body start with 0A, so the first
  // decoded byte is 0x0A. total must be larger than the 19-character head.
  r[sizeof ok_head - 1] = '0';
  return r;
}

TEST(HttpBlocks, ResponseUpToTheBoundIsAccepted) {
  const std::string reply = response_of(BLOCK_RESPONSE_LIMIT);
  // Checks the helper itself, because a response one byte off the bound would make both bound
  // tests meaningless.
  ASSERT_EQ(reply.size(), BLOCK_RESPONSE_LIMIT);
  const bound_outcome o = get_against({reply, true, false});
  EXPECT_EQ(o.result, RC_SUCCESS);
  // The body is LIMIT minus the 19 head characters, halved into byte pairs. An odd last digit is
  // dropped, as in OddLastDigitIgnored.
  EXPECT_EQ(o.count, (BLOCK_RESPONSE_LIMIT - (sizeof ok_head - 1)) / 2);
  EXPECT_EQ(o.first_byte, 0x0A);
}

TEST(HttpBlocks, OneByteBeyondTheBoundOverflows) {
  // One byte over the bound and nothing is decoded: count is 0 and the buffer is untouched.
  const bound_outcome o = get_against({response_of(BLOCK_RESPONSE_LIMIT + 1), true, false});
  EXPECT_EQ(o.result, RC_BUFFER_OVERFLOW);
  EXPECT_EQ(o.count, 0u);
  EXPECT_EQ(o.first_byte, untouched);
}

// A unit that never stops sending is cut off at the bound, long before the
// 2500 ms limit, instead of being collected for 2.5 s.
TEST(HttpBlocks, StreamingUnitOverflowsAtTheBound) {
  // Only the head is scripted. With the third behaviour flag set, this unit is the one the comment
  // above describes, which never stops sending.
  const bound_outcome o = get_against({ok_head, false, true});
  EXPECT_EQ(o.result, RC_BUFFER_OVERFLOW);
  EXPECT_LT(o.elapsed_ms, 2000.0);
  // Proves the server really sent past the bound, so the overflow did not come from a short
  // answer.
  EXPECT_GT(o.sent, BLOCK_RESPONSE_LIMIT);
  EXPECT_EQ(o.first_byte, untouched);
}

// --- Login -----------------------------------------------------------------

const std::string user_field = "75736572" + std::string(24, '0');      // "user"
// Each name is padded with zeros to 16 bytes, which is 32 hex characters. The body is the user
// field followed by the password field.
const std::string password_field = "35383239" + std::string(24, '0');  // "5829"

TEST(HttpBlocks, LoginPostsNamesPaddedToSixteenBytes) {
  struct login_case {
    const char* name;
    std::string reply;
    int expected;
  };
  const login_case cases[] = {
      {"Accepted", ok("A1E8"), RC_SUCCESS},
      // A unit refuses wrong credentials as an invalid parameter.
      {"BadCredentials", ok("0380"), RC_ACCESS_DENIED},
      {"AccessDenied", ok("0780"), RC_ACCESS_DENIED},
      {"Busy", ok("0180"), RC_BUSY},
      {"NotFound", "HTTP/1.0 404 Not Found\r\n\r\nA1E8", RC_INVALID_OPERATION},
  };
  // Every case sends the same request, and only the mapping of the answer differs. 0380, which a
  // plain POST reports as RC_INVALID_PARAMETER, becomes RC_ACCESS_DENIED here.
  for (const login_case& c : cases) {
    SCOPED_TRACE(c.name);
    http_peer peer({c.reply, false, false});
    // BLOCK_USER and BLOCK_PASSWORD must render to exactly the two fields above.
    EXPECT_EQ(block_login(loopback, BLOCK_USER, BLOCK_PASSWORD, peer.port()), c.expected);
    EXPECT_EQ(peer.finish(), expected_post("E8A1", user_field + password_field));
  }
}

TEST(HttpBlocks, SixteenCharacterNamesFillTheirFields) {
  http_peer peer({ok("A1E8"), false, false});
  // Sixteen characters fill a field exactly, with no padding and no terminator. Seventeen are
  // refused in the test below.
  EXPECT_EQ(block_login(loopback, "ABCDEFGHIJKLMNOP", "0123456789abcdef", peer.port()), RC_SUCCESS);
  EXPECT_EQ(peer.finish(), expected_post("E8A1",
                                         "4142434445464748494A4B4C4D4E4F50"
                                         "30313233343536373839616263646566"));
}

TEST(HttpBlocks, LogoutPostsThirtyTwoZeroBytes) {
  http_peer peer({ok("A1E8"), false, false});
  EXPECT_EQ(block_logout(loopback, peer.port()), RC_SUCCESS);
  // Logout posts to the same block as login, E8A1, with a body of 32 zero bytes.
  EXPECT_EQ(peer.finish(), expected_post("E8A1", std::string(64, '0')));
}

constexpr char seventeen_characters[] = "ABCDEFGHIJKLMNOPQ";
// sizeof counts the NUL, so the string holds 17 characters.
static_assert(sizeof seventeen_characters == 17 + 1);

// Calls refused before any connection: the server must not see a client.
TEST(HttpBlocks, BadArgumentsAreRefusedWithoutAConnection) {
  std::uint8_t buffer[4] = {};
  std::size_t count = 0;
  struct call_case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer. They can still use loopback
    // and seventeen_characters because those live at namespace scope.
    int (*call)(std::uint16_t port, std::uint8_t* buffer, std::size_t* count);
    int expected;
  };
  const call_case cases[] = {
      {"UserOf17",
       [](std::uint16_t p, std::uint8_t*, std::size_t*) {
         return block_login(loopback, seventeen_characters, "5829", p);
       },
       RC_FILENAME_EXCED_RANGE},
      {"PasswordOf17",
       [](std::uint16_t p, std::uint8_t*, std::size_t*) {
         return block_login(loopback, "user", seventeen_characters, p);
       },
       RC_FILENAME_EXCED_RANGE},
      {"NullHostLogin",
       [](std::uint16_t p, std::uint8_t*, std::size_t*) {
         return block_login(nullptr, "user", "5829", p);
       },
       RC_INVALID_HANDLE},
      {"NullUser",
       [](std::uint16_t p, std::uint8_t*, std::size_t*) {
         return block_login(loopback, nullptr, "5829", p);
       },
       RC_INVALID_HANDLE},
      {"NullPassword",
       [](std::uint16_t p, std::uint8_t*, std::size_t*) {
         return block_login(loopback, "user", nullptr, p);
       },
       RC_INVALID_HANDLE},
      {"NullHostLogout",
       [](std::uint16_t p, std::uint8_t*, std::size_t*) { return block_logout(nullptr, p); },
       RC_INVALID_HANDLE},
      {"NullHostPost",
       [](std::uint16_t p, std::uint8_t* b, std::size_t*) {
         return block_post(nullptr, BLOCK_SERIAL_SET, b, 4, p);
       },
       RC_INVALID_HANDLE},
      {"NullPayload",
       [](std::uint16_t p, std::uint8_t*, std::size_t*) {
         return block_post(loopback, BLOCK_SERIAL_SET, nullptr, 4, p);
       },
       RC_INVALID_HANDLE},
      {"NullHostGet",
       [](std::uint16_t p, std::uint8_t* b, std::size_t* n) {
         return block_get(nullptr, BLOCK_SERIAL_GET, b, 4, n, p);
       },
       RC_INVALID_HANDLE},
      {"NullBuffer",
       [](std::uint16_t p, std::uint8_t*, std::size_t* n) {
         return block_get(loopback, BLOCK_SERIAL_GET, nullptr, 4, n, p);
       },
       RC_INVALID_HANDLE},
  };
  for (const call_case& c : cases) {
    SCOPED_TRACE(c.name);
    http_peer peer({ok("A1E8"), false, false});
    const long double start = clock_ms();
    // buffer and count are shared by every case. None of these calls should reach the network, so
    // their contents never matter.
    EXPECT_EQ(c.call(peer.port(), buffer, &count), c.expected);
    // The refusal must be immediate, and 100 ms is far below any of the waits.
    EXPECT_LT(elapsed_since(start), 100.0);
    // stop ends the server without a client. client_connected then tells whether any connection
    // was accepted during the call.
    peer.stop();
    EXPECT_FALSE(peer.client_connected());
  }
}

// --- The waits -------------------------------------------------------------

struct waiting_case {
  const char* name;
  http_behaviour behaviour;
  bool refuse;  // no server: the connect runs into its time-out
  int expected;
  double min_ms;
  double max_ms;
};

struct waiting_outcome {
  int result = -1;
  double elapsed_ms = 0;
  bool client_closed = false;
};

waiting_outcome post_waiting(const waiting_case& c) {
  const std::uint8_t record[4] = {0x01, 0x07, 0x00, 0x00};
  waiting_outcome o;
  // With no server there is no connection to leave open, so client_closed is set to true and only
  // the result and time count.
  if (c.refuse) {
    test::refusing_port closed;
    const long double start = clock_ms();
    o.result = block_post(loopback, BLOCK_SERIAL_SET, record, sizeof record, closed.port());
    o.elapsed_ms = elapsed_since(start);
    o.client_closed = true;
    return o;
  }
  http_peer peer(c.behaviour);
  const long double start = clock_ms();
  o.result = block_post(loopback, BLOCK_SERIAL_SET, record, sizeof record, peer.port());
  o.elapsed_ms = elapsed_since(start);
  peer.finish();
  // A server that closes on its own makes the client's close unobservable, so that case counts as
  // closed.
  o.client_closed = peer.client_closed() || c.behaviour.close_after;
  return o;
}

// The time limits are the real ones, so these cases run side by side.
TEST(HttpBlocks, SilenceAndShortAnswersWaitForTheTimeLimits) {
  const waiting_case cases[] = {
      {"Silence", {"", false, false}, false, RC_TIMEOUT, 2450, 3200},
      // Ten bytes are too few to end the collection by a pause; after
      // 2500 ms they are checked and fail.
      {"TenBytesThenSilence",
       {"HTTP/1.0 2", false, false},
       false,
       RC_INVALID_OPERATION,
       2450,
       3200},
      // A unit that closes has said all it will: no need to wait.
      {"TenBytesThenClose", {"HTTP/1.0 2", true, false}, false, RC_INVALID_OPERATION, 0, 1000},
      {"ConnectionRefused", {}, true, RC_FILE_NOT_FOUND, 2950, 3700},
  };
  // With launch::async each case runs on its own thread, so the wall time is about that of the
  // slowest case rather than the sum of all four.
  std::vector<std::future<waiting_outcome>> running;
  for (const waiting_case& c : cases) {
    // c refers to an element of cases, which lives until every get() below has returned.
    running.push_back(std::async(std::launch::async, [&c] { return post_waiting(c); }));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    // get() waits for the cases in table order. Each case has already run while the earlier ones
    // were awaited.
    const waiting_outcome o = running[i].get();
    EXPECT_EQ(o.result, cases[i].expected);
    // The windows sit around 2500 ms for silence and for a short answer, and around 3000 ms for
    // the refused connect. A server that closes ends the wait at once.
    EXPECT_GE(o.elapsed_ms, cases[i].min_ms);
    EXPECT_LT(o.elapsed_ms, cases[i].max_ms);
    EXPECT_TRUE(o.client_closed) << "the connection was left open";
  }
}

}  // namespace
}  // namespace volm
