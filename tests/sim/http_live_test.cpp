// The configuration blocks over real connections: the block rules as the
// program meets them, logins per client address, what writes change, the
// restart's silence, the faults on the wire and the bounded request buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "command_port_support.h"
#include "http_support.h"
#include "sim/config_blocks.h"
#include "sim/http_module.h"

namespace volm::sim {
namespace {

using namespace test;

// Starts from family_unit with no TCP protocol and sets the unit's TCP ports to these three; the
// tests reach the HTTP one at HTTP_PORT, which is PORT_DEVICE_HTTP plus TEST_TCP_OFFSET.
sim_unit http_unit(unsigned host, const std::string& name) {
  sim_unit u = family_unit(host, name, tcp_protocol::none);
  u.tcp_ports = {10001, 10011, 80};
  return u;
}

// The hex text block 0xE900 should carry, two characters per byte, built from the unit as
// configured. It is the expected body of the first step, and what a keep_identity unit must still
// report after an identity write.
std::string unit_info_hex(const sim_unit& unit) {
  std::uint8_t info[UNIT_INFO_SIZE];
  build_unit_info(unit, info);
  return hex_text(info, sizeof info);
}

// The identity the special configuration writes: new names over the first
// bytes only, the rest of each field kept, and the two unnamed bytes set.
std::vector<std::uint8_t> new_identity(const sim_unit& unit) {
  std::vector<std::uint8_t> id(DEV_INFO_SIZE);
  build_ident(unit, id.data());
  // The eight bytes cover only "VQK6310" and a NUL, so the old name's later bytes stay; the
  // identity log check below expects a byte after that NUL.
  std::memcpy(id.data(), "VQK6310\0", 8);
  std::memcpy(id.data() + dev_info_offset::model, "TW9\0", 4);
  // Stored low byte first; 0x637 is 1591, the firmware value the identity log line must show.
  detail::put_le16(id.data() + dev_info_offset::firmware, 0x637);
  id[50] = 0xAB;
  return id;
}

// A session as the program has it with a unit, one request per connection;
// each step depends on the ones before it (the login, the stored record).
TEST(HttpLive, BlocksFollowTheirRulesOverTheWire) {
  const sim_unit unit = http_unit(1, "h1");
  running_sim sim({unit});
  ASSERT_TRUE(sim.opened()) << sim.error();
  const std::uint32_t at = unit.address;
  // Posted in both identity steps and later compared whole with the ident field of block 0xE900.
  const std::string identity = hex_of(new_identity(unit));
  struct step {
    const char* what;
    std::string request;
    std::string status_line;
    std::string body;
  };
  const std::string ok = "HTTP/1.0 200 OK";
  // Both lambdas build a full request for "/XXXX.b2", with the block as four upper-case hex
  // digits; the "lower-case name" step shows that only this form is found.
  const auto post = [](std::uint16_t block, const std::string& hex) {
    return post_request(block_target(block), hex);
  };
  const auto get = [](std::uint16_t block) { return get_request(block_target(block)); };
  // Answer bodies are 16-bit codes in hex, low byte first: the log check below pairs answer=0x8007
  // with "0780". A successful write or login echoes its block, so 0xE8A1 gives A1E8 and 0xE813
  // gives 13E8. The steps run in order and share state: refusals before the login, the serial
  // written and then read back, bad writes that leave it at 01080000, and a logout of 64 zero hex
  // digits that ends the login.
  const step steps[] = {
      {"unit info", get(BLOCK_UNIT_INFO), ok, unit_info_hex(unit)},
      {"serial record", get(BLOCK_SERIAL_GET), ok, "00070000"},
      {"serial without login", post(BLOCK_SERIAL_SET, "01080000"), ok, "0780"},
      {"identity without login", post(BLOCK_IDENT, identity), ok, "0780"},
      {"restart without login", post(BLOCK_RESTART, "0000000000000000"), ok, "0780"},
      {"wrong password", post(BLOCK_LOGIN, login_body("user", "1234")), ok, "0380"},
      {"still refused", post(BLOCK_SERIAL_SET, "01080000"), ok, "0780"},
      {"login", post(BLOCK_LOGIN, login_body("user", "5829")), ok, "A1E8"},
      {"serial", post(BLOCK_SERIAL_SET, "01080000"), ok, "13E8"},
      {"serial read back", get(BLOCK_SERIAL_GET), ok, "01080000"},
      {"serial of 3 bytes", post(BLOCK_SERIAL_SET, "010800"), ok, "0380"},
      {"serial not hex", post(BLOCK_SERIAL_SET, "0108000G"), ok, "0380"},
      {"record unchanged", get(BLOCK_SERIAL_GET), ok, "01080000"},
      {"identity", post(BLOCK_IDENT, identity), ok, "11E8"},
      {"write-only block read", get(BLOCK_IDENT), ok, "0280"},
      {"read-only block written", post(BLOCK_UNIT_INFO, "00"), ok, "0280"},
      {"unknown block", get(0xE999), ok, "0280"},
      {"not a block", get_request("/index.html"), "HTTP/1.0 404 Not Found", "Not Found\n"},
      {"lower-case name", get_request("/e900.b2"), "HTTP/1.0 404 Not Found", "Not Found\n"},
      {"unreadable request", "HELLO\r\n\r\n", "HTTP/1.0 400 Bad Request", "Bad Request\n"},
      {"logout", post(BLOCK_LOGIN, std::string(64, '0')), ok, "A1E8"},
      {"refused after logout", post(BLOCK_SERIAL_SET, "01090000"), ok, "0780"},
  };
  // Each step opens its own connection, because under HTTP/1.0 the unit closes after answering. A
  // wrong status or body does not stop the loop, but a failed connect ends the test.
  for (const step& s : steps) {
    SCOPED_TRACE(s.what);
    const http_answer a = http_exchange(at, s.request);
    ASSERT_TRUE(a.connected);
    EXPECT_TRUE(a.closed) << "HTTP/1.0: the unit closes after its answer";
    EXPECT_EQ(a.status_line(), s.status_line);
    EXPECT_EQ(a.body(), s.body);
  }
  // What was written is what a search and block 0xE900 now report.
  const std::string info = get_block(at, BLOCK_UNIT_INFO);
  // The block is hex text, so byte offsets double: the 4-byte serial at unit_info_offset::serial
  // starts at twice that index and runs 8 characters.
  ASSERT_EQ(info.size(), 2 * UNIT_INFO_SIZE);
  EXPECT_EQ(info.substr(2 * unit_info_offset::serial, 8), "01080000");
  EXPECT_EQ(info.substr(2 * unit_info_offset::ident, 2 * DEV_INFO_SIZE), identity);
  // A search reply carries the same unit info as its payload, so both views must match the block
  // just read.
  const auto replies = search_at(at, sim.port());
  ASSERT_EQ(replies.size(), 1u);
  const auto& r = replies[0].bytes;
  ASSERT_EQ(r.size(), UNIT_INFO_SIZE + DEV_FRAME_OVERHEAD);
  EXPECT_EQ(hex_text(r.data() + DEV_FRAME_OFFSET_PAYLOAD, UNIT_INFO_SIZE), info);

  const std::string log = sim.log_path();
  // The first write without a login is logged with its raw answer code, its hex body and the
  // User-Agent that post_request sends.
  EXPECT_TRUE(has_line(log, "http ",
                       {"method=POST", "block=0xE813", "body-len=8", "login=no", "answer=0x8007",
                        "answer-body=\"0780\"", "fault=none", "agent=\"VOLMCfg v1.6\""}));
  EXPECT_TRUE(has_line(log, "http ", {"block=0xE8A1", "login=yes", "answer=ok"}));
  // A request line that cannot be parsed still gets a log line, with no method or block.
  EXPECT_TRUE(has_line(log, "http ", {"method=- block=-", "answer=400", "problem=request-line"}));
  EXPECT_TRUE(has_line(log, "serial-record ", {"unit=h1", "via=http", "record=01080000"}));
  EXPECT_TRUE(has_line(
      log, "identity ",
      {"unit=h1", "applied=yes", "device_name=\"VQK6310\\x00W", "model=\"TW9\"", "firmware=1591"}));
  // One http line per step, the 404 and 400 steps included, plus one for the get_block above; the
  // search adds none. With 22 steps that makes 23.
  EXPECT_EQ(lines_starting(log, "http ").size(), std::size(steps) + 1);
}

TEST(HttpLive, LoginsBelongToTheClientAddressAndKeepIdentityKeepsIt) {
  sim_unit plain = http_unit(2, "h2");
  sim_unit keeper = http_unit(3, "h3");
  keeper.keep_identity = true;
  running_sim sim({plain, keeper});
  ASSERT_TRUE(sim.opened()) << sim.error();
  // A second local address: http_client binds to it before connecting, so the unit sees a
  // different client.
  const std::uint32_t other_client = test_address(250);

  ASSERT_EQ(post_block(plain.address, BLOCK_LOGIN, login_body("user", "5829")), "A1E8");
  // Same unit, other client: refused, so the login is keyed by the client address.
  EXPECT_EQ(post_block(plain.address, BLOCK_SERIAL_SET, "01080000", other_client), "0780");
  EXPECT_EQ(post_block(keeper.address, BLOCK_SERIAL_SET, "01080000"), "0780")
      << "a login holds for the unit it was made at only";
  EXPECT_EQ(post_block(plain.address, BLOCK_SERIAL_SET, "01080000"), "13E8");
  // A logout from elsewhere does not end this client's login.
  EXPECT_EQ(post_block(plain.address, BLOCK_LOGIN, std::string(64, '0'), other_client), "A1E8");
  EXPECT_EQ(post_block(plain.address, BLOCK_SERIAL_SET, "01090000"), "13E8");

  ASSERT_EQ(post_block(keeper.address, BLOCK_LOGIN, login_body("user", "5829")), "A1E8");
  // The write is acknowledged as if applied, but under keep_identity the stored identity is left
  // as it was. Only the log line shows the difference.
  EXPECT_EQ(post_block(keeper.address, BLOCK_IDENT, hex_of(new_identity(keeper))), "11E8");
  const std::string info = get_block(keeper.address, BLOCK_UNIT_INFO);
  EXPECT_EQ(info, unit_info_hex(keeper)) << "the identity must stay as it was";
  EXPECT_TRUE(has_line(sim.log_path(), "identity ",
                       {"unit=h3", "applied=no reason=keep_identity", "device_name=\"VQK6310"}));
}

// Bytes in any pieces make one request; a header that never ends is not
// kept: the connection is dropped without an answer.
TEST(HttpLive, RequestsInPiecesAreReadAndEndlessHeadersDropped) {
  const sim_unit unit = http_unit(4, "h4");
  running_sim sim({unit});
  ASSERT_TRUE(sim.opened()) << sim.error();
  {
    http_client c(unit.address);
    ASSERT_TRUE(c.connected());
    // The request goes out one byte per send, with a 2 ms pause after each line end, so the unit
    // must join many partial reads into one request before it answers.
    const std::string request = post_request("/E8A1.b2", login_body("user", "5829"));
    for (char ch : request) {
      ASSERT_TRUE(c.send(std::string(1, ch)));
      if (ch == '\n') std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::string answer = c.read_all(1000);
    // The login answer proves the request was read whole.
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), "A1E8");
  }
  {
    http_client c(unit.address);
    ASSERT_TRUE(c.connected());
    // 100 KiB with no line end, so the header never ends and passes HTTP_HEADER_LIMIT. The send
    // result is ignored because the unit may close part-way.
    c.send(std::string(100 * 1024, 'A'));  // may fail part-way once the unit gives up
    // No answer at all, then the close, within one second.
    EXPECT_EQ(c.read_all(1000), "");
    EXPECT_TRUE(c.closed());
  }
  EXPECT_TRUE(has_line(sim.log_path(), "tcp-oversize ",
                       {"unit=h4", "module=http", "limit=" + std::to_string(HTTP_HEADER_LIMIT)}));
  // The unit still serves the next client.
  EXPECT_EQ(get_block(unit.address, BLOCK_SERIAL_GET), "00070000");
}

// Polls accepts_tcp every 10 ms until it succeeds or timeout_ms has passed, and returns false on
// timeout.
bool wait_until_accepting(std::uint32_t address, std::uint16_t port, long timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (accepts_tcp(address, port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(HttpLive, RestartSilencesEveryPortThenForgetsTheLogin) {
  sim_unit unit = http_unit(5, "h5");
  // 300 ms of silence after a restart; the checks between the restart and the wait below must
  // finish inside it.
  unit.restart_ms = 300;
  sim_unit neighbour = http_unit(6, "h6");
  running_sim sim({unit, neighbour});
  ASSERT_TRUE(sim.opened()) << sim.error();
  const std::uint32_t at = unit.address;
  ASSERT_EQ(post_block(at, BLOCK_LOGIN, login_body("user", "5829")), "A1E8");

  // Taken before the restart request is sent, so the measured silence is never shorter than the
  // real one.
  const auto restarted = std::chrono::steady_clock::now();
  // Needs the login above; the first test shows the restart block answering 0780 without one.
  const http_answer a = http_exchange(at, post_request("/E8EF.b2", "0102030405060708"));
  EXPECT_EQ(a.body(), "EFE8");
  EXPECT_TRUE(a.closed);
  // Silent: no port accepts, neither the search nor the serial settings
  // are answered; the other unit goes on as before.
  EXPECT_FALSE(accepts_tcp(at, HTTP_PORT));
  EXPECT_FALSE(accepts_tcp(at, COMMAND_PORT));
  {
    pc_socket pc;
    // The serial request gets nothing within 60 ms; the log later records it with
    // reason=restarting.
    pc.send(request_frame(DEV_CMD_GET_SERIAL), at, sim.port());
    EXPECT_TRUE(pc.collect(60).empty());
  }
  EXPECT_TRUE(search_at(at, sim.port()).empty());
  // The other unit keeps answering during the silence.
  EXPECT_EQ(get_block(neighbour.address, BLOCK_SERIAL_GET), "00070000");

  ASSERT_TRUE(wait_until_accepting(at, HTTP_PORT, 2000));
  const auto silent_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - restarted)
                             .count();
  // 20 ms under restart_ms, as slack for timer rounding.
  EXPECT_GE(silent_ms, 280);
  EXPECT_TRUE(accepts_tcp(at, COMMAND_PORT));
  EXPECT_EQ(search_at(at, sim.port()).size(), 1u);
  // The first write after the unit returns is refused, because the restart dropped the login.
  EXPECT_EQ(post_block(at, BLOCK_SERIAL_SET, "01080000"), "0780") << "the login is forgotten";
  EXPECT_EQ(post_block(at, BLOCK_LOGIN, login_body("user", "5829")), "A1E8");
  EXPECT_EQ(post_block(at, BLOCK_SERIAL_SET, "01080000"), "13E8");

  const std::string log = sim.log_path();
  EXPECT_TRUE(has_line(log, "restart ", {"unit=h5", "silent_ms=300"}));
  EXPECT_TRUE(has_line(log, "back ", {"unit=h5", "address=" + ipv4_text(at)}));
  // These two noreply lines are the serial request and the search sent during the silence.
  EXPECT_TRUE(has_line(log, "noreply ", {"name=h5", "cmd=0x0912", "reason=restarting"}));
  EXPECT_TRUE(has_line(log, "noreply ", {"name=h5", "cmd=0x0900", "reason=restarting"}));
  // Only the one logged-in restart request counted.
  EXPECT_EQ(lines_starting(log, "restart ").size(), 1u);
}

// One unit per fault, each asked to log in (which shows whether the unit
// acted) and to read its serial record.
TEST(HttpLive, FaultsShapeWhatArrives) {
  struct fault_case {
    const char* fault;
    unsigned bits;
    std::string status_line;
    std::string login_body;  // the body the login answer carries
    std::string read_body;   // the body the serial read answer carries
    // Whether the unit carries out the request; when it does, the log shows login=yes.
    bool acts;
  };
  const std::string ok = "HTTP/1.0 200 OK";
  // With a status fault, every answer is the fault's code and nothing is done. With
  // http_short_body both bodies are cut to three characters, for example A1E8 to A1E. With
  // http_odd_body each gains a trailing 0, which leaves an odd count of hex digits.
  const fault_case cases[] = {
      {"http_404", FAULT_HTTP_404, "HTTP/1.0 404 Not Found", "Not Found\n", "Not Found\n", false},
      {"http_status_8007", FAULT_HTTP_STATUS_8007, ok, "0780", "0780", false},
      {"http_status_8001", FAULT_HTTP_STATUS_8001, ok, "0180", "0180", false},
      {"http_status_8002", FAULT_HTTP_STATUS_8002, ok, "0280", "0280", false},
      {"http_short_body", FAULT_HTTP_SHORT_BODY, ok, "A1E", "000", true},
      {"http_odd_body", FAULT_HTTP_ODD_BODY, ok, "A1E80", "000700000", true},
  };
  std::vector<sim_unit> units;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Hosts 20 to 25, each unit named after its fault, so the log's unit= field names the case.
    units.push_back(http_unit(static_cast<unsigned>(20 + i), cases[i].fault));
    units.back().faults = cases[i].bits;
  }
  running_sim sim(units);
  ASSERT_TRUE(sim.opened()) << sim.error();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const fault_case& c = cases[i];
    SCOPED_TRACE(c.fault);
    const http_answer login =
        http_exchange(units[i].address, post_request("/E8A1.b2", login_body("user", "5829")));
    EXPECT_EQ(login.status_line(), c.status_line);
    EXPECT_EQ(login.body(), c.login_body);
    EXPECT_TRUE(login.closed);
    const http_answer read = http_exchange(units[i].address, get_request("/E812.b2"));
    EXPECT_EQ(read.body(), c.read_body);
    // The Content-Length header must match the altered body, not the real one.
    EXPECT_NE(read.text.find("Content-Length: " + std::to_string(c.read_body.size()) + "\r\n"),
              std::string::npos);
    EXPECT_TRUE(has_line(
        sim.log_path(), "http ",
        {"unit=" + std::string(c.fault) + " ", "block=0xE8A1",
         std::string("login=") + (c.acts ? "yes" : "no"), "fault=" + std::string(c.fault)}));
  }
}

TEST(HttpLive, SilentDripAndEndlessAnswersArriveAsTheyShould) {
  sim_unit silent = http_unit(30, "silent");
  silent.faults = FAULT_HTTP_SILENT;
  sim_unit drip = http_unit(31, "drip");
  drip.faults = FAULT_HTTP_DRIP;
  // Each answer byte is sent 8 ms after the one before it.
  drip.http_drip_ms = 8;
  sim_unit endless = http_unit(32, "endless");
  endless.faults = FAULT_HTTP_ENDLESS;
  sim_server_options options;
  // Connections are closed after 400 ms idle; the silent and endless cases both end this way.
  options.tcp_idle_ms = 400;
  running_sim sim({silent, drip, endless}, options);
  ASSERT_TRUE(sim.opened()) << sim.error();

  // Accepted and read, never answered: the idle time ends it, and the login
  // it carried was not taken.
  const auto start = std::chrono::steady_clock::now();
  // The client waits up to 1500 ms, longer than the idle time, so the close it sees must come from
  // the unit.
  const http_answer quiet = http_exchange(
      silent.address, post_request("/E8A1.b2", login_body("user", "5829")), loopback(), 1500);
  const auto quiet_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
  EXPECT_TRUE(quiet.connected);
  EXPECT_EQ(quiet.text, "");
  EXPECT_TRUE(quiet.closed);
  // 50 ms under the 400 ms idle time.
  EXPECT_GE(quiet_ms, 350);
  EXPECT_TRUE(has_line(sim.log_path(), "http ",
                       {"unit=silent", "login=no", "answer=none", "fault=http_silent"}));

  // The whole answer, one byte at a time.
  {
    http_client c(drip.address);
    c.send(get_request("/E812.b2"));
    const std::string text = c.read_all(3000);
    EXPECT_TRUE(c.closed());
    EXPECT_EQ(text.substr(0, 16), "HTTP/1.0 200 OK\r");
    EXPECT_EQ(text.substr(text.find("\r\n\r\n") + 4), "00070000");
    ASSERT_GE(text.size(), 60u);
    // At least half as many reads as bytes, so the bytes mostly came one per read.
    EXPECT_GE(c.pieces().size(), text.size() / 2) << "bytes came in bunches";
    // The span from the first piece to the last must reach 80% of the pacing: with 60 bytes at 8
    // ms, 59 × 8 × 8 / 10 = 377 ms.
    EXPECT_GE(c.pieces().back() - c.pieces().front(),
              static_cast<long>(text.size() - 1) * drip.http_drip_ms * 8 / 10);
  }

  // Hex digits for as long as the idle time allows, then the end.
  {
    http_client c(endless.address);
    const auto began = std::chrono::steady_clock::now();
    c.send(get_request("/E812.b2"));
    // After only 150 ms the answer is still running and the connection is open.
    const std::string first = c.read_all(150);
    EXPECT_FALSE(c.closed());
    const std::size_t head = first.find("\r\n\r\n");
    ASSERT_NE(head, std::string::npos);
    // There is no Content-Length, so only the close marks the end of the body.
    EXPECT_EQ(first.substr(0, head).find("Content-Length"), std::string::npos);
    const std::string body = first.substr(head + 4);
    // More than two pieces' worth has already arrived, and all of it is upper-case hex digits.
    EXPECT_GT(body.size(), 2 * HTTP_ENDLESS_PIECE);
    EXPECT_EQ(body.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    c.read_all(2000);
    const auto lasted = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - began)
                            .count();
    EXPECT_TRUE(c.closed());
    // Ended by the 400 ms idle time: not before 380 ms, and under 1500 ms, so the client's 2000 ms
    // read did not end it.
    EXPECT_GE(lasted, 380);
    EXPECT_LT(lasted, 1500);
  }
}

}  // namespace
}  // namespace volm::sim
