// The framed command exchange of MOTA7 units (dev_frame) and PLX4 pumps
// (net_frame): reading request frames from a stream, the exact answers and
// their faults, and the exchanges over TCP with the unit's move.
#include "sim/framed_module.h"

#include <gtest/gtest.h>

#include "command_port_support.h"

namespace volm::sim {
namespace {

using namespace test;
using detail::get_be16;
using detail::get_le16;

// A reply as the program checks it: the framing's check passes, and the
// command, payload length and payload as read after the check.
struct checked_reply {
  bool valid = false;
  std::uint16_t command = 0;
  std::vector<std::uint8_t> payload;
};

// Any answer shorter than DEV_FRAME_OVERHEAD stays invalid, so a cut-off or empty answer returns
// valid false before any field is read.
checked_reply check_reply(frame_kind kind, std::vector<std::uint8_t> bytes) {
  checked_reply r;
  if (bytes.size() < DEV_FRAME_OVERHEAD) return r;
  if (kind == frame_kind::dev) {
    // For dev frames the reply magic and frame_check must both hold. For net frames,
    // net_frame_check alone decides.
    r.valid =
        get_le16(bytes.data()) == DEV_FRAME_MAGIC_REPLY && frame_check(bytes.data(), bytes.size());
    if (!r.valid) return r;
    r.command = get_le16(bytes.data() + DEV_FRAME_OFFSET_COMMAND);
    const std::size_t length = get_le16(bytes.data() + DEV_FRAME_OFFSET_LENGTH);
    // The payload starts after the 8-byte header and runs for the length that the header states.
    r.payload.assign(bytes.begin() + 8, bytes.begin() + 8 + static_cast<long>(length));
  } else {
    r.valid = net_frame_check(bytes.data(), bytes.size());
    if (!r.valid) return r;
    r.command = get_le16(bytes.data() + NET_FRAME_OFFSET_COMMAND);
    const std::size_t length = get_le16(bytes.data() + NET_FRAME_OFFSET_LENGTH);
    r.payload.assign(bytes.begin() + 8, bytes.begin() + 8 + static_cast<long>(length));
  }
  return r;
}

TEST(FramedScan, RequestsAreFoundOnlyWhenWholeAndSound) {
  // The empty net_frame probe exactly as the program puts it on the wire.
  const std::vector<std::uint8_t> wire_probe = {0x67, 0x1e, 0,    0,    0,    0,
                                                0,    0,    0x3a, 0x7a, 0xbc, 0x72};
  // Flips one bit of the last byte. The frame stays complete and its header sound, so only the
  // check disagrees.
  auto dev_bad_crc = request_frame(DEV_CMD_SET_IP, std::vector<std::uint8_t>(16, 1));
  dev_bad_crc.back() ^= 0x40;
  auto net_bad_crc = net_request(DEV_CMD_SET_IP, std::vector<std::uint8_t>(16, 1));
  // Byte 10 lies in the 16-byte payload after the 8-byte header, so only the checksum stops
  // matching.
  net_bad_crc[10] ^= 0x01;
  auto dev_reply_magic = request_frame(DEV_CMD_PROBE);
  // Writes another magic over the first two bytes, so the scan refuses the header before it reads
  // any length.
  dev_reply_magic[0] = 0xE1, dev_reply_magic[1] = 0x98;
  auto dev_cut = request_frame(DEV_CMD_SET_IP, std::vector<std::uint8_t>(16));
  // The header still announces 16 payload bytes, but one byte is short, so the scan must wait.
  dev_cut.pop_back();
  auto dev_odd_length = request_frame(DEV_CMD_PROBE);
  // Setting byte 4 to 6 gives a length that the scan refuses as "length" without waiting for a
  // payload.
  dev_odd_length[4] = 6;
  auto net_long = net_request(DEV_CMD_PROBE);
  // The next test shows that the net length is stored high byte first in bytes 2 and 3, so 0x10,
  // 0x01 announces 4097.
  net_long[2] = 0x10, net_long[3] = 0x01;  // 4097
  const auto two = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct scan_case {
    const char* what;
    frame_kind kind;
    std::vector<std::uint8_t> bytes;
    int state;
    std::size_t size;
    bool valid;
    const char* problem;
    std::uint16_t command;
    std::size_t payload;
  };
  // A bad checksum is still scanned as a frame of known size, with valid false, so the stream can
  // skip exactly that frame. Two bytes are enough to refuse a text line or a frame of the other
  // kind by its magic. When two frames arrive together, only the first is returned. Command 0x0024
  // and 12 bytes come back, and the second frame is left for the next scan.
  const scan_case cases[] = {
      {"dev probe", frame_kind::dev, request_frame(0), frame_scan::frame, 12, true, "", 0, 0},
      {"dev set-ip", frame_kind::dev, request_frame(DEV_CMD_SET_IP, std::vector<std::uint8_t>(16)),
       frame_scan::frame, 28, true, "", DEV_CMD_SET_IP, 16},
      {"dev header only",
       frame_kind::dev,
       {0xcd, 0xf1, 0, 0, 0, 0, 0},
       frame_scan::need_more,
       0,
       false,
       "",
       0,
       0},
      {"dev payload missing", frame_kind::dev, dev_cut, frame_scan::need_more, 0, false, "",
       DEV_CMD_SET_IP, 0},
      {"dev magic alone", frame_kind::dev, {0xcd, 0xf1}, frame_scan::need_more, 0, false, "", 0, 0},
      {"text line on dev",
       frame_kind::dev,
       {'#', 'D'},
       frame_scan::bad_header,
       0,
       false,
       "magic",
       0,
       0},
      {"dev two frames", frame_kind::dev, two(request_frame(0x0024), request_frame(0)),
       frame_scan::frame, 12, true, "", 0x0024, 0},
      {"dev bad checksum", frame_kind::dev, dev_bad_crc, frame_scan::frame, 28, false, "checksum",
       DEV_CMD_SET_IP, 0},
      {"dev reply magic", frame_kind::dev, dev_reply_magic, frame_scan::bad_header, 0, false,
       "magic", 0, 0},
      {"dev odd length", frame_kind::dev, dev_odd_length, frame_scan::bad_header, 0, false,
       "length", 0, 0},
      {"net wire probe", frame_kind::net, wire_probe, frame_scan::frame, 12, true, "", 0, 0},
      {"net set-ip", frame_kind::net, net_request(DEV_CMD_SET_IP, std::vector<std::uint8_t>(16)),
       frame_scan::frame, 28, true, "", DEV_CMD_SET_IP, 16},
      {"net bad crc", frame_kind::net, net_bad_crc, frame_scan::frame, 28, false, "checksum",
       DEV_CMD_SET_IP, 0},
      {"net too long", frame_kind::net, net_long, frame_scan::bad_header, 0, false, "length", 0, 0},
      {"dev frame on net", frame_kind::net, request_frame(0), frame_scan::bad_header, 0, false,
       "magic", 0, 0},
      {"net frame on dev", frame_kind::dev, wire_probe, frame_scan::bad_header, 0, false, "magic",
       0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The scan sees only the bytes received so far.
    const frame_scan scan = scan_request(c.kind, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(scan.state, c.state);
    EXPECT_STREQ(scan.problem, c.problem);
    // Size, validity, command and payload are checked only for a found frame; the other states
    // leave them unset.
    if (c.state != frame_scan::frame) continue;
    EXPECT_EQ(scan.size, c.size);
    EXPECT_EQ(scan.valid, c.valid);
    EXPECT_EQ(scan.command, c.command);
    EXPECT_EQ(scan.payload.size(), c.payload);
  }
}

TEST(FramedScan, NetSetIpHeaderIsInNetworkOrder) {
  const auto frame = net_request(DEV_CMD_SET_IP, std::vector<std::uint8_t>(16));
  // Bytes 2 and 3 hold the length 16 high byte first. Bytes 6 and 7 hold the command 0x21 the same
  // way.
  EXPECT_EQ(std::vector<std::uint8_t>(frame.begin() + 2, frame.begin() + 8),
            (std::vector<std::uint8_t>{0x00, 0x10, 0x00, 0x00, 0x00, 0x21}));
}

TEST(FramedAnswer, EachRequestGetsItsExactAnswer) {
  const std::uint32_t target = test_address(7);
  const auto dev_ip = dev_set_ip_payload(0, target, htonl(0xFFFFFF00u), 0);
  const auto net_ip = net_set_ip_payload(0, target, htonl(0xFFFFFF00u), 0);
  auto net_untagged = net_ip;
  // With byte 0 of the net settings cleared, set-ip is refused as an invalid parameter.
  net_untagged[0] = 0;
  auto dev_dhcp_2 = dev_ip;
  // Setting byte 0 of the dev settings to 2 is also refused as an invalid parameter.
  dev_dhcp_2[0] = 2;
  struct answer_case {
    const char* what;
    frame_kind kind;
    unsigned faults;
    std::uint16_t command;
    std::vector<std::uint8_t> payload;
    std::size_t size;  // bytes sent
    bool valid;        // passes the framing's check
    std::uint16_t answer_command;
    bool takes_settings;
    bool takes_baud;
    const char* fault;
  };
  // A dev probe is 76 bytes, 12 plus the 64-byte identity, and a net probe is 62 bytes. Set-ip
  // answers with an empty frame, and get-baud with 4 bytes. A net unit has no get-baud and answers
  // invalid data. Probe status keeps the full size under 0x8006. TCP short makes the probe and
  // get-baud answers empty frames and cuts set-ip to 6 bytes, which still takes the settings. The
  // wrong-command fault answers 0x22 yet takes the settings and leaves the probe alone. Silent
  // sends nothing and takes nothing.
  const answer_case cases[] = {
      {"dev probe", frame_kind::dev, 0, 0, {}, 76, true, 0, false, false, "none"},
      {"net probe", frame_kind::net, 0, 0, {}, 62, true, 0, false, false, "none"},
      {"dev set-ip", frame_kind::dev, 0, 0x21, dev_ip, 12, true, 0x21, true, false, "none"},
      {"net set-ip", frame_kind::net, 0, 0x21, net_ip, 12, true, 0x21, true, false, "none"},
      {"dev get-baud", frame_kind::dev, 0, 0x24, {}, 16, true, 0x24, false, false, "none"},
      {"dev set-baud", frame_kind::dev, 0, 0x25, {2, 0, 0, 0}, 12, true, 0x25, false, true, "none"},
      {"dev set-ip 12 bytes", frame_kind::dev, 0, 0x21, std::vector<std::uint8_t>(12), 12, true,
       DEV_STATUS_INVALID_PARAMETER, false, false, "none"},
      {"dev set-ip dhcp 2", frame_kind::dev, 0, 0x21, dev_dhcp_2, 12, true,
       DEV_STATUS_INVALID_PARAMETER, false, false, "none"},
      {"net set-ip untagged", frame_kind::net, 0, 0x21, net_untagged, 12, true,
       DEV_STATUS_INVALID_PARAMETER, false, false, "none"},
      {"net get-baud",
       frame_kind::net,
       0,
       0x24,
       {},
       12,
       true,
       DEV_STATUS_INVALID_DATA,
       false,
       false,
       "none"},
      {"dev set-baud 8 bytes", frame_kind::dev, 0, 0x25, std::vector<std::uint8_t>(8), 12, true,
       DEV_STATUS_INVALID_PARAMETER, false, false, "none"},
      {"dev unknown",
       frame_kind::dev,
       0,
       0x0912,
       {},
       12,
       true,
       DEV_STATUS_INVALID_DATA,
       false,
       false,
       "none"},
      {"dev probe status",
       frame_kind::dev,
       FAULT_PROBE_STATUS,
       0,
       {},
       76,
       true,
       0x8006,
       false,
       false,
       "probe_status"},
      {"net probe status",
       frame_kind::net,
       FAULT_PROBE_STATUS,
       0,
       {},
       62,
       true,
       0x8006,
       false,
       false,
       "probe_status"},
      {"dev probe short",
       frame_kind::dev,
       FAULT_TCP_SHORT,
       0,
       {},
       12,
       true,
       0,
       false,
       false,
       "tcp_short"},
      {"net probe short",
       frame_kind::net,
       FAULT_TCP_SHORT,
       0,
       {},
       12,
       true,
       0,
       false,
       false,
       "tcp_short"},
      {"dev get-baud short",
       frame_kind::dev,
       FAULT_TCP_SHORT,
       0x24,
       {},
       12,
       true,
       0x24,
       false,
       false,
       "tcp_short"},
      {"dev set-ip short", frame_kind::dev, FAULT_TCP_SHORT, 0x21, dev_ip, 6, false, 0x21, true,
       false, "tcp_short"},
      {"dev probe status short",
       frame_kind::dev,
       FAULT_PROBE_STATUS | FAULT_TCP_SHORT,
       0,
       {},
       12,
       true,
       0x8006,
       false,
       false,
       "probe_status+tcp_short"},
      {"dev set-ip wrong", frame_kind::dev, FAULT_SET_IP_WRONG_CMD, 0x21, dev_ip, 12, true, 0x22,
       true, false, "set_ip_wrong_cmd"},
      {"net set-ip wrong", frame_kind::net, FAULT_SET_IP_WRONG_CMD, 0x21, net_ip, 12, true, 0x22,
       true, false, "set_ip_wrong_cmd"},
      {"wrong leaves probe",
       frame_kind::dev,
       FAULT_SET_IP_WRONG_CMD,
       0,
       {},
       76,
       true,
       0,
       false,
       false,
       "none"},
      {"dev silent probe",
       frame_kind::dev,
       FAULT_TCP_SILENT,
       0,
       {},
       0,
       false,
       0,
       false,
       false,
       "tcp_silent"},
      {"net silent set-ip", frame_kind::net, FAULT_TCP_SILENT, 0x21, net_ip, 0, false, 0, false,
       false, "tcp_silent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim_unit unit = family_unit(
        1, "f", c.kind == frame_kind::dev ? tcp_protocol::dev_frames : tcp_protocol::net_frames);
    unit.faults = c.faults;
    // Baud code 3 is what a full get-baud answer must echo.
    unit.baud_code = 3;
    const framed_answer a = answer_frame(c.kind, unit, c.command, c.payload);
    ASSERT_EQ(a.bytes.size(), c.size);
    EXPECT_EQ(a.fault, c.fault);
    EXPECT_EQ(a.take_settings, c.takes_settings);
    EXPECT_EQ(a.take_baud, c.takes_baud);
    if (c.takes_settings) {
      EXPECT_FALSE(a.settings.dhcp);
      EXPECT_EQ(ipv4_text(a.settings.ip.ip), ipv4_text(target));
      EXPECT_EQ(ipv4_text(a.settings.ip.mask), "255.255.255.0");
    }
    if (c.takes_baud) {
      EXPECT_EQ(a.baud_code, 2);
    }
    // A silent answer has no bytes to check.
    if (c.size == 0) continue;
    const checked_reply r = check_reply(c.kind, a.bytes);
    ASSERT_EQ(r.valid, c.valid);
    // An answer too short to pass the check, such as the 6-byte short set-ip, ends its checks
    // here.
    if (!c.valid) continue;
    EXPECT_EQ(r.command, c.answer_command);
    // The payload size plus the overhead must equal the bytes sent, so the header's length agrees
    // with the wire.
    EXPECT_EQ(r.payload.size() + DEV_FRAME_OVERHEAD, c.size);
    if (c.command == DEV_CMD_PROBE && c.size > DEV_FRAME_OVERHEAD) {
      // The probe answer carries the unit's identity (cut to 50 bytes for PLX4).
      std::uint8_t ident[DEV_INFO_SIZE];
      build_ident(unit, ident);
      // Only as many identity bytes as the payload holds are compared, so the 50 net bytes must be
      // a prefix of the identity.
      EXPECT_TRUE(std::equal(r.payload.begin(), r.payload.end(), ident));
    }
    // Only a full 16-byte get-baud answer carries the code.
    if (c.command == DEV_CMD_GET_BAUD && c.size == 16) {
      EXPECT_EQ(r.payload, (std::vector<std::uint8_t>{3, 0, 0, 0}));
    }
  }
}

TEST(FramedAnswer, BaudCodesMapToSerialIndexes) {
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {{0, 7},  {1, 8}, {2, 9},
                                                         {3, 10}, {4, 8}, {255, 8}};
  // Codes 0 to 3 give indexes 7 to 10. The other two codes tried, 4 and 255, both give 8, the same
  // as code 1.
  for (const auto& [code, index] : cases) EXPECT_EQ(baud_index_of_code(code), index) << int(code);
}

sim_unit framed_unit(unsigned host, const char* name, tcp_protocol protocol, unsigned faults = 0) {
  sim_unit u = family_unit(host, name, protocol);
  u.faults = faults;
  return u;
}

// Sends the frame a byte at a time, as a slow stream would deliver it.
void send_in_pieces(tcp_client& c, const std::vector<std::uint8_t>& frame) {
  for (std::uint8_t b : frame) {
    ASSERT_TRUE(c.send(&b, 1));
    // The pause gives the unit a chance to read each byte on its own, which exercises scanning of
    // partial frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(FramedLive, Mota7ProbeBaudAndSetIpOverOneStream) {
  const sim_unit unit = framed_unit(150, "mota", tcp_protocol::dev_frames);
  const std::uint32_t target = test_address(151);
  running_sim sim({unit});
  ASSERT_TRUE(sim.opened()) << sim.error();
  tcp_client c(unit.address, COMMAND_PORT);
  ASSERT_TRUE(c.connected());
  send_in_pieces(c, request_frame(DEV_CMD_PROBE));
  // The probe answer is 76 bytes, so a read of that size within a second collects it whole.
  auto probe = check_reply(frame_kind::dev, c.read(76, 1000));
  ASSERT_TRUE(probe.valid);
  EXPECT_EQ(probe.command, DEV_CMD_PROBE);
  EXPECT_EQ(probe.payload.size(), 64u);
  // Two requests in one send.
  auto both = request_frame(DEV_CMD_SET_BAUD, {2, 0, 0, 0});
  const auto get = request_frame(DEV_CMD_GET_BAUD);
  both.insert(both.end(), get.begin(), get.end());
  ASSERT_TRUE(c.send(both));
  // Answers come back in request order, so set-baud is answered before get-baud.
  const auto set_baud = check_reply(frame_kind::dev, c.read(12, 1000));
  ASSERT_TRUE(set_baud.valid);
  EXPECT_EQ(set_baud.command, DEV_CMD_SET_BAUD);
  const auto get_baud = check_reply(frame_kind::dev, c.read(16, 1000));
  ASSERT_TRUE(get_baud.valid);
  EXPECT_EQ(get_baud.command, DEV_CMD_GET_BAUD);
  // get-baud reports the code just set, not the unit's starting code.
  EXPECT_EQ(get_baud.payload, (std::vector<std::uint8_t>{2, 0, 0, 0}));
  // Code 2 maps to index 9, matching baud_index_of_code.
  EXPECT_TRUE(has_line(sim.log_path(), "baud ", {"unit=mota code=2 index=9"}));

  ASSERT_TRUE(
      c.send(request_frame(DEV_CMD_SET_IP, dev_set_ip_payload(0, target, htonl(0xFFFF0000u), 0))));
  // Up to 100 bytes are asked for, but exactly 12 must arrive before the unit closes the stream.
  const auto set_ip = c.read(100, 1000);
  ASSERT_EQ(set_ip.size(), 12u);
  EXPECT_EQ(check_reply(frame_kind::dev, set_ip).command, DEV_CMD_SET_IP);
  EXPECT_TRUE(c.peer_closed());
  expect_unit_moved(sim, unit.address, target);
  // The new baud index shows in the search answer's serial settings.
  const auto replies = search_at(target, sim.port());
  ASSERT_EQ(replies.size(), 1u);
  // The byte after the serial offset holds the baud index, and it is now 9.
  EXPECT_EQ(replies[0].bytes[DEV_FRAME_OFFSET_PAYLOAD + unit_info_offset::serial + 1], 9);
  const auto frames = lines_starting(sim.log_path(), "tcp-frame ");
  // Four frames are logged: probe, set-baud, get-baud and set-ip.
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_NE(frames[0].find("tcp-frame unit=mota at=" + ipv4_text(unit.address) + ":" +
                           std::to_string(COMMAND_PORT) +
                           " framing=dev cmd=0x0000 len=12 frame=ok answer-cmd=0x0000 "
                           "answer-len=76 fault=none"),
            std::string::npos)
      << frames[0];
  EXPECT_NE(frames[3].find("cmd=0x0021 len=28 frame=ok answer-cmd=0x0021 answer-len=12"),
            std::string::npos)
      << frames[3];
}

TEST(FramedLive, Plx4ProbeAndSetIp) {
  const sim_unit unit = framed_unit(152, "pump", tcp_protocol::net_frames);
  const std::uint32_t target = test_address(153);
  running_sim sim({unit});
  ASSERT_TRUE(sim.opened()) << sim.error();
  tcp_client c(unit.address, COMMAND_PORT);
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(c.send(net_request(DEV_CMD_PROBE)));
  auto probe_bytes = c.read(62, 1000);
  ASSERT_EQ(probe_bytes.size(), 62u);
  // A net reply's magic and length are read high byte first. A length of 50 is the identity cut
  // for PLX4.
  EXPECT_EQ(get_be16(probe_bytes.data()), NET_FRAME_MAGIC_REPLY);
  EXPECT_EQ(get_be16(probe_bytes.data() + NET_FRAME_OFFSET_LENGTH), 50);
  const auto probe = check_reply(frame_kind::net, probe_bytes);
  ASSERT_TRUE(probe.valid);
  EXPECT_EQ(probe.command, DEV_CMD_PROBE);
  // Settings without the tag are refused and leave the unit in place.
  auto untagged = net_set_ip_payload(0, target, htonl(0xFFFFFF00u), 0);
  // Clearing byte 1 removes the tag, so these settings must be refused.
  untagged[1] = 0;
  ASSERT_TRUE(c.send(net_request(DEV_CMD_SET_IP, untagged)));
  EXPECT_EQ(check_reply(frame_kind::net, c.read(12, 1000)).command, DEV_STATUS_INVALID_PARAMETER);
  // Nothing listens at the target yet, which shows that the refused settings did not move the
  // unit.
  EXPECT_FALSE(accepts_tcp(target, COMMAND_PORT));
  // The accepted settings arrive a byte at a time and carry test_address(1) as the gateway, which
  // the settings log must show.
  send_in_pieces(c, net_request(DEV_CMD_SET_IP, net_set_ip_payload(0, target, htonl(0xFFFFFF00u),
                                                                   test_address(1))));
  const auto set_ip = check_reply(frame_kind::net, c.read(100, 1000));
  ASSERT_TRUE(set_ip.valid);
  EXPECT_EQ(set_ip.command, DEV_CMD_SET_IP);
  // A set-ip answer has an empty payload, and the unit closes the stream after sending it.
  EXPECT_TRUE(set_ip.payload.empty());
  EXPECT_TRUE(c.peer_closed());
  expect_unit_moved(sim, unit.address, target);
  EXPECT_TRUE(has_line(sim.log_path(), "settings ",
                       {"unit=pump via=net-frames dhcp=0 ip=" + ipv4_text(target),
                        "gateway=" + ipv4_text(test_address(1))}));
  EXPECT_TRUE(has_line(sim.log_path(), "tcp-accept ", {"unit=pump", "module=net-frames"}));
}

// Each fault as the program's framed exchange meets it: what a read of the
// expected size gets, and whether the unit moved.
TEST(FramedLive, FaultsShapeTheExchange) {
  struct fault_case {
    const char* name;
    tcp_protocol protocol;
    unsigned faults;
    bool set_ip;              // the request: SET_IP (else the probe)
    std::size_t expect_read;  // what the program would read
    std::size_t got;          // bytes that arrive within the wait
    std::uint16_t command;    // of what arrived, when it is a whole frame
    bool moves;
  };
  const fault_case cases[] = {
      {"dev_silent", tcp_protocol::dev_frames, FAULT_TCP_SILENT, false, 76, 0, 0, false},
      {"dev_short", tcp_protocol::dev_frames, FAULT_TCP_SHORT, false, 76, 12, 0, false},
      {"net_short", tcp_protocol::net_frames, FAULT_TCP_SHORT, false, 62, 12, 0, false},
      {"dev_status", tcp_protocol::dev_frames, FAULT_PROBE_STATUS, false, 76, 76, 0x8006, false},
      {"net_status", tcp_protocol::net_frames, FAULT_PROBE_STATUS, false, 62, 62, 0x8006, false},
      {"dev_wrong", tcp_protocol::dev_frames, FAULT_SET_IP_WRONG_CMD, true, 12, 12, 0x22, true},
      {"net_wrong", tcp_protocol::net_frames, FAULT_SET_IP_WRONG_CMD, true, 12, 12, 0x22, true},
      {"dev_silent_set", tcp_protocol::dev_frames, FAULT_TCP_SILENT, true, 12, 0, 0, false},
  };
  // Each case gets its own unit at host 160 + i, so a move or a fault in one case cannot affect
  // another.
  std::vector<sim_unit> units;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    units.push_back(framed_unit(static_cast<unsigned>(160 + i), cases[i].name, cases[i].protocol,
                                cases[i].faults));
  running_sim sim(units);
  ASSERT_TRUE(sim.opened()) << sim.error();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const fault_case& c = cases[i];
    SCOPED_TRACE(c.name);
    const frame_kind kind =
        c.protocol == tcp_protocol::dev_frames ? frame_kind::dev : frame_kind::net;
    // Each case has its own target at 180 + i, so a move cannot collide with another case's unit.
    const std::uint32_t target = test_address(static_cast<unsigned>(180 + i));
    std::vector<std::uint8_t> request;
    if (!c.set_ip)
      request = kind == frame_kind::dev ? request_frame(0) : net_request(0);
    else if (kind == frame_kind::dev)
      request = request_frame(DEV_CMD_SET_IP, dev_set_ip_payload(0, target, htonl(0xFFFFFF00u), 0));
    else
      request = net_request(DEV_CMD_SET_IP, net_set_ip_payload(0, target, htonl(0xFFFFFF00u), 0));
    tcp_client client(units[i].address, COMMAND_PORT);
    ASSERT_TRUE(client.send(request));
    // The read asks for what the program would expect and waits 250 ms. Silent yields 0 bytes and
    // short yields 12.
    const auto got = client.read(c.expect_read, 250);
    ASSERT_EQ(got.size(), c.got);
    if (c.got > 0) {
      const auto r = check_reply(kind, got);
      ASSERT_TRUE(r.valid);
      EXPECT_EQ(r.command, c.command);
    }
    // The unit must listen at exactly one of the two addresses: the target if it moved, its own
    // address otherwise.
    EXPECT_EQ(accepts_tcp(target, COMMAND_PORT), c.moves);
    EXPECT_EQ(accepts_tcp(units[i].address, COMMAND_PORT), !c.moves);
    // The log line must name the unit, the bytes actually answered and the fault text for its
    // bits.
    EXPECT_TRUE(
        has_line(sim.log_path(), "tcp-frame ",
                 {"unit=" + std::string(c.name) + " ", "answer-len=" + std::to_string(c.got),
                  "fault=" + faults_text(c.faults)}));
  }
}

// What cannot be a request ends the connection; a frame with a bad checksum
// is skipped unanswered and the stream goes on.
TEST(FramedLive, BadRequestsAreLoggedAndSurvived) {
  const sim_unit unit = framed_unit(190, "strict", tcp_protocol::dev_frames);
  running_sim sim({unit});
  ASSERT_TRUE(sim.opened()) << sim.error();
  {
    tcp_client c(unit.address, COMMAND_PORT);
    auto bad = request_frame(DEV_CMD_PROBE);
    // Flipping a bit of the last byte spoils the check without changing the frame's length.
    bad.back() ^= 1;
    auto stream = bad;
    const auto good = request_frame(DEV_CMD_PROBE);
    stream.insert(stream.end(), good.begin(), good.end());
    // The bad frame and a good one go in a single send. The probe answer that follows shows the
    // bad frame was skipped unanswered and the good one was still found.
    ASSERT_TRUE(c.send(stream));
    const auto r = check_reply(frame_kind::dev, c.read(76, 1000));
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.command, DEV_CMD_PROBE);
  }
  {
    tcp_client c(unit.address, COMMAND_PORT);
    ASSERT_TRUE(c.send(std::string("#DTr\n")));  // text to a framed unit
    // Text fails the magic check, so nothing is answered and the unit closes the connection.
    EXPECT_TRUE(c.read(1, 1000).empty());
    EXPECT_TRUE(c.peer_closed());
  }
  EXPECT_TRUE(has_line(sim.log_path(), "tcp-frame ",
                       {"unit=strict", "cmd=0x0000 len=12 frame=bad problem=checksum"}));
  // The text has no command, so the log shows "-" and the 5 bytes received.
  EXPECT_TRUE(has_line(sim.log_path(), "tcp-frame ",
                       {"unit=strict", "cmd=- len=5 frame=bad problem=magic"}));
  // Closing one connection does not stop the unit from accepting new ones.
  EXPECT_TRUE(accepts_tcp(unit.address, COMMAND_PORT));
}

}  // namespace
}  // namespace volm::sim
