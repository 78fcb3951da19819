// Assignment by MAC: only the named unit acknowledges (from its old address)
// and moves; and a move the host cannot carry out leaves the unit
// unreachable without harming the simulator.
#include "sim/mac_assign_module.h"

#include <gtest/gtest.h>

#include "command_port_support.h"

namespace volm::sim {
namespace {

using namespace test;

std::vector<std::uint8_t> by_mac_request(std::uint32_t ip, const std::array<std::uint8_t, 6>& mac,
                                         std::uint8_t dhcp = 0) {
  return request_frame(DEV_CMD_SET_IP_BY_MAC, by_mac_payload(dhcp, ip, htonl(0xFFFFFF00u), 0, mac));
}

// The acknowledgement carries no payload: its whole size is the frame overhead, the length field
// is 0, and frame_check must still accept it. Tests below compare received bytes against
// build_mac_ack, so a change here changes what counts as an acknowledgement everywhere.
TEST(MacAssign, AcknowledgementIsASealedEmptyReply) {
  const auto ack = build_mac_ack();
  ASSERT_EQ(ack.size(), DEV_FRAME_OVERHEAD);
  EXPECT_EQ(detail::get_le16(ack.data()), DEV_FRAME_MAGIC_REPLY);
  EXPECT_EQ(detail::get_le16(ack.data() + DEV_FRAME_OFFSET_COMMAND), DEV_CMD_SET_IP_BY_MAC);
  EXPECT_EQ(detail::get_le16(ack.data() + DEV_FRAME_OFFSET_LENGTH), 0);
  EXPECT_TRUE(frame_check(ack.data(), ack.size()));
}

// The request goes to loopback rather than to a unit's address, so all three units see it and only
// the MAC decides who acts. The log later confirms this with units=3 matched=1.
TEST(MacAssign, TheNamedUnitAcknowledgesFromItsOldAddressAndMoves) {
  const std::vector<sim_unit> units = {family_unit(200, "a", tcp_protocol::none),
                                       family_unit(201, "b", tcp_protocol::none),
                                       family_unit(202, "c", tcp_protocol::text_dialogue)};
  const std::uint32_t target = test_address(203);
  running_sim sim(units);
  ASSERT_TRUE(sim.opened()) << sim.error();
  // The connection is opened before the move so the test can show that moving b closes sessions
  // held on its old address.
  tcp_client bystander(units[1].address, COMMAND_PORT);
  ASSERT_TRUE(bystander.connected());
  pc_socket pc;
  pc.send(by_mac_request(target, units[1].mac), loopback(), sim.port());
  // A 200 ms window; an answer from any other unit would make the count 2 and fail here.
  const auto got = pc.collect(200);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].source, units[1].address);
  EXPECT_EQ(got[0].bytes, build_mac_ack());
  // The move happens after the acknowledgement is sent, so the test waits for the "move " line
  // before checking the closed connection and the new address.
  ASSERT_EQ(wait_for_lines(sim.log_path(), "move ", 1).size(), 1u);
  EXPECT_TRUE(bystander.closed_within(1000));
  expect_unit_moved(sim, units[1].address, target);
  // The two units that were not named must still answer a search from their own address and still
  // accept TCP, which shows the move touched b alone.
  for (const sim_unit* u : {&units[0], &units[2]}) {
    SCOPED_TRACE(u->name);
    const auto replies = search_at(u->address, sim.port());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].source, u->address);
    EXPECT_TRUE(accepts_tcp(u->address, COMMAND_PORT));
  }
  const auto lines = lines_starting(sim.log_path(), "mac-assign ");
  ASSERT_EQ(lines.size(), 1u);
  // The requester's source port varies from run to run, so only the part of from= up to the colon
  // is matched.
  EXPECT_NE(lines[0].find("mac-assign from=127.0.0.1:"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" mac=02564F0100C9 dhcp=0 ip=" + ipv4_text(target) +
                          " mask=255.255.255.0 gateway=0.0.0.0 units=3 matched=1"),
            std::string::npos)
      << lines[0];
  // The reply is logged under b's old address, and the settings line records that b's change came
  // via the MAC request with dhcp off.
  EXPECT_TRUE(has_line(sim.log_path(), "reply ",
                       {"unit=" + ipv4_text(units[1].address), "cmd=0x0901 len=12"}));
  EXPECT_TRUE(has_line(sim.log_path(), "settings ", {"unit=b via=mac dhcp=0"}));
}

// Who answers and who moves, for requests that name no unit, are malformed
// or meet the no-acknowledgement fault.
TEST(MacAssign, OnlyAWellFormedRequestForItsMacMovesAUnit) {
  // faults is applied to that case's own unit; acks is the expected number of answers; moves says
  // whether the unit ends up at its target; log_part must appear in that case's mac-assign line.
  struct mac_case {
    const char* name;
    unsigned faults;
    bool other_mac;            // the request names a MAC no unit has
    std::size_t payload_size;  // 24 for a well-formed request
    std::size_t acks;
    bool moves;
    const char* log_part;
  };
  // no_ack still moves but answers nothing. An unknown MAC or a payload of 20 or 28 bytes moves
  // nothing and answers nothing; the wrong sizes log mac=- with their size. The search and TCP
  // silence faults do not stop an acknowledgement or a move.
  const mac_case cases[] = {
      {"plain", 0, false, 24, 1, true, "matched=1"},
      {"no_ack", FAULT_MAC_NO_ACK, false, 24, 0, true, "matched=1"},
      {"unknown_mac", 0, true, 24, 0, false, "units=1 matched=0"},
      {"short_payload", 0, false, 20, 0, false, "mac=- payload=20 units=1 matched=0"},
      {"long_payload", 0, false, 28, 0, false, "mac=- payload=28 units=1 matched=0"},
      {"search_faults", FAULT_SILENT | FAULT_TCP_SILENT, false, 24, 1, true, "matched=1"},
  };
  std::vector<sim_unit> units;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Unit i belongs to case i, at host 210 + i and named after the case, so the log lines can be
    // told apart by name.
    units.push_back(
        family_unit(static_cast<unsigned>(210 + i), cases[i].name, tcp_protocol::dev_frames));
    units.back().faults = cases[i].faults;
  }
  running_sim sim(units);
  ASSERT_TRUE(sim.opened()) << sim.error();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const mac_case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Targets start at host 230, so no case's destination coincides with another case's target or
    // with any unit address from 210 to 215.
    const std::uint32_t target = test_address(static_cast<unsigned>(230 + i));
    auto mac = units[i].mac;
    // Flipping the top bit of the first byte changes the MAC but keeps the payload at 24 bytes, so
    // only the MAC fails to match.
    if (c.other_mac) mac[0] ^= 0x80;
    auto payload = by_mac_payload(0, target, htonl(0xFFFFFF00u), 0, mac);
    // resize truncates the payload to 20 bytes or pads it with zeros to 28; the plain and fault
    // cases keep 24.
    payload.resize(c.payload_size);
    pc_socket pc;
    // Unicast to the unit's own address: only it sees the request.
    pc.send(request_frame(DEV_CMD_SET_IP_BY_MAC, payload), units[i].address, sim.port());
    EXPECT_EQ(pc.collect(100).size(), c.acks);
    // The unit must accept TCP at exactly one of the two addresses: the target if it moved,
    // otherwise its own.
    EXPECT_EQ(accepts_tcp(target, COMMAND_PORT), c.moves);
    EXPECT_EQ(accepts_tcp(units[i].address, COMMAND_PORT), !c.moves);
    const auto lines = lines_starting(sim.log_path(), "mac-assign ");
    // Every request adds exactly one mac-assign line, whether or not it matched, so after case i
    // there are i + 1.
    ASSERT_EQ(lines.size(), i + 1);
    EXPECT_NE(lines.back().find(c.log_part), std::string::npos) << lines.back();
  }
  // Only the plain, no_ack and search_faults cases move a unit, and each move writes one settings
  // line.
  EXPECT_TRUE(has_line(sim.log_path(), "noreply ", {"name=no_ack cmd=0x0901 fault=mac_no_ack"}));
  EXPECT_EQ(lines_starting(sim.log_path(), "settings ").size(), 3u);
}

// Addresses the host cannot give the unit: it leaves its old address, is
// reachable nowhere, and the simulator goes on serving the others.
TEST(UnitMove, AnAddressThatCannotBeBoundLeavesTheUnitUnreachable) {
  // The units span all three TCP protocols, and keeper is never moved so that a bound address is
  // available as a target.
  std::vector<sim_unit> units = {family_unit(240, "to_zero", tcp_protocol::text_dialogue),
                                 family_unit(241, "to_taken", tcp_protocol::dev_frames),
                                 family_unit(242, "to_foreign", tcp_protocol::none),
                                 family_unit(243, "keeper", tcp_protocol::none)};
  std::uint32_t foreign = 0;  // a documentation address no host here owns
  ASSERT_TRUE(net::parse_ipv4("192.0.2.10", &foreign));
  running_sim sim(units);
  ASSERT_TRUE(sim.opened()) << sim.error();
  const std::pair<std::size_t, std::uint32_t> moves[] = {
      {0, 0}, {1, units[3].address}, {2, foreign}};
  for (const auto& [index, target] : moves) {
    pc_socket pc;
    pc.send(by_mac_request(target, units[index].mac), units[index].address, sim.port());
    EXPECT_EQ(pc.collect(100).size(), 1u);  // acknowledged before the move
  }
  const auto failed = wait_for_lines(sim.log_path(), "move-failed ", 3);
  ASSERT_EQ(failed.size(), 3u);
  EXPECT_NE(failed[0].find("unit=to_zero to=0.0.0.0 error=\"0.0.0.0 is not an address"),
            std::string::npos)
      << failed[0];
  EXPECT_NE(failed[1].find("unit=to_taken to=" + ipv4_text(units[3].address) +
                           " error=\"cannot listen on"),
            std::string::npos)
      << failed[1];
  EXPECT_NE(failed[2].find("unit=to_foreign to=192.0.2.10 error=\"cannot listen on"),
            std::string::npos)
      << failed[2];
  // After a failed move, none of the three units is left listening at its old address.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(accepts_tcp(units[i].address, COMMAND_PORT));
  // A broadcast search: the keeper answers; the unit at 0.0.0.0 cannot and
  // says so in the log instead of answering from some other address.
  pc_socket pc;
  pc.send(request_frame(DEV_CMD_SEARCH), loopback(), sim.port());
  const auto got = pc.collect(200);
  std::size_t from_keeper = 0;
  for (const datagram& d : got) {
    EXPECT_NE(d.source, 0u);
    EXPECT_NE(d.source, foreign);
    if (d.source == units[3].address) ++from_keeper;
  }
  // Only one answer from keeper is required; extra answers from it are allowed.
  EXPECT_GE(from_keeper, 1u);
  EXPECT_TRUE(has_line(sim.log_path(), "reply-failed ",
                       {"unit=0.0.0.0 name=to_zero", "no usable address"}));
  EXPECT_TRUE(accepts_tcp(units[3].address, COMMAND_PORT));
}

}  // namespace
}  // namespace volm::sim
