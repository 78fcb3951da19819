// The text dialogue of OEM-tagged units: the parser of the settings line,
// the answer to each line under each fault, and the dialogue over TCP with
// the unit's move to its new address.
#include "sim/text_dialogue_module.h"

#include <gtest/gtest.h>

#include "command_port_support.h"

namespace volm::sim {
namespace {

using namespace test;

// parse_nswo_line accepts only "#NSwO", a two-digit dhcp flag of 00 or 01, then I, M and G, each
// followed by eight upper-case hex digits; the first case reads C0A80132 as 192.168.1.50.
TEST(TextDialogue, SettingsLinesAreReadExactly) {
  struct good_case {
    const char* line;
    bool dhcp;
    const char* ip;
    const char* mask;
    const char* gateway;
  };
  const good_case good[] = {
      {"#NSwO00IC0A80132MFFFFFF00GC0A80101", false, "192.168.1.50", "255.255.255.0", "192.168.1.1"},
      {"#NSwO01I00000000M00000000G00000000", true, "0.0.0.0", "0.0.0.0", "0.0.0.0"},
      {"#NSwO00I7F4D0102MFF000000G00000000", false, "127.77.1.2", "255.0.0.0", "0.0.0.0"},
  };
  for (const auto& c : good) {
    SCOPED_TRACE(c.line);
    sim_new_settings s;
    ASSERT_TRUE(parse_nswo_line(c.line, &s));
    EXPECT_EQ(s.dhcp, c.dhcp);
    EXPECT_EQ(ipv4_text(s.ip.ip), c.ip);
    EXPECT_EQ(ipv4_text(s.ip.mask), c.mask);
    EXPECT_EQ(ipv4_text(s.ip.gateway), c.gateway);
  }
  // Any deviation is refused: lower-case digits, a wrong flag, missing or extra digits, a trailing
  // carriage return, a capital W, swapped fields, a non-digit, a leading space, or a line cut
  // short.
  const char* bad[] = {
      "#NSwO00Ic0a80132MFFFFFF00GC0A80101",    // lower-case digits
      "#NSwO02IC0A80132MFFFFFF00GC0A80101",    // dhcp neither 0 nor 1
      "#NSwO00IC0A80132MFFFFFF00GC0A801",      // gateway cut short
      "#NSwO00IC0A80132MFFFFFF00GC0A801011",   // one digit too many
      "#NSwO00IC0A80132MFFFFFF00GC0A80101\r",  // a carriage return is not part of it
      "#NSWO00IC0A80132MFFFFFF00GC0A80101",    // capital W
      "#NSwO00MC0A80132IFFFFFF00GC0A80101",    // letters swapped
      "#NSwO00IC0A8013XMFFFFFF00GC0A80101",    // not a digit
      "#NSwO0IC0A80132MFFFFFF00GC0A801010",    // dhcp of one digit
      " #NSwO00IC0A80132MFFFFFF00GC0A80101",   // leading space
      "#NSwO",
      "",
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    sim_new_settings s;
    // A marker value shows that a refused line leaves s.ip.ip as it was.
    s.ip.ip = 42;
    EXPECT_FALSE(parse_nswo_line(line, &s));
    EXPECT_EQ(s.ip.ip, 42u) << "a refused line must leave the result alone";
  }
}

// answer_text_line maps one line without its newline to the text to send, to whether the unit
// takes new settings, and to the fault name to log.
TEST(TextDialogue, EachLineGetsItsAnswerUnderEachFault) {
  const std::string nswo = "#NSwO00I7F4D0102MFF000000G00000000";
  struct answer_case {
    const char* what;
    unsigned faults;
    std::uint8_t dip;
    std::string line;
    std::string answer;
    bool takes;
    const char* fault;
  };
  // dip_baud_code appears as one hex digit after BSr, so 15 gives F. The fault field names only a
  // fault that shaped this answer, so a refusal fault on an identify line logs none. tcp_short
  // keeps the first two characters and still takes the settings, while tcp_silent sends nothing
  // and takes nothing.
  const answer_case cases[] = {
      {"identify", 0, 1, "#DTr", "DTr\n", false, "none"},
      {"baud default", 0, 1, "#BSr", "BSr1\n", false, "none"},
      {"baud code 15", 0, 15, "#BSr", "BSrF\n", false, "none"},
      {"settings", 0, 1, nswo, "NSwO\n", true, "none"},
      {"malformed settings", 0, 1, nswo + "0", "ERR\n", false, "none"},
      {"unknown command", 0, 1, "#XYZ", "ERR\n", false, "none"},
      {"empty line", 0, 1, "", "ERR\n", false, "none"},
      {"identify DTx", FAULT_IDENTIFY_DTX, 1, "#DTr", "DTx\n", false, "identify_dtx"},
      {"settings refused", FAULT_NSWO_REFUSED, 1, nswo, "ERR\n", false, "nswo_refused"},
      {"refusal leaves identify", FAULT_NSWO_REFUSED, 1, "#DTr", "DTr\n", false, "none"},
      {"silent identify", FAULT_TCP_SILENT, 1, "#DTr", "", false, "tcp_silent"},
      {"silent settings", FAULT_TCP_SILENT, 1, nswo, "", false, "tcp_silent"},
      {"short identify", FAULT_TCP_SHORT, 1, "#DTr", "DT", false, "tcp_short"},
      {"short baud", FAULT_TCP_SHORT, 2, "#BSr", "BS", false, "tcp_short"},
      {"short settings", FAULT_TCP_SHORT, 1, nswo, "NS", true, "tcp_short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim_unit unit = family_unit(1, "t", tcp_protocol::text_dialogue);
    unit.faults = c.faults;
    unit.dip_baud_code = c.dip;
    const text_answer a = answer_text_line(unit, c.line);
    EXPECT_EQ(a.text, c.answer);
    EXPECT_EQ(a.take_settings, c.takes);
    EXPECT_STREQ(a.fault, c.fault);
    // Only a taken line carries parsed settings; nswo holds 7F4D0102, which prints as 127.77.1.2.
    if (c.takes) {
      EXPECT_EQ(ipv4_text(a.settings.ip.ip), "127.77.1.2");
    }
  }
}

// Only the command port ever speaks the dialogue, never the alternate status port. sdata equal to
// OZU qualifies a unit, but OZUX does not, and the name OZU-LINK alone is not enough. MOTU7-GW
// qualifies even with empty sdata, while MOTA7-GW is refused even with OZU.
TEST(TextDialogue, OnlyTheTextFamiliesSpeakItOnTheCommandPort) {
  struct family_case {
    const char* device_name;
    const char* sdata;
    bool speaks;
  };
  const family_case cases[] = {
      {"OZU-LINK", "OZU", true}, {"KVELO5-GW", "OZU", true},
      {"MOTU7-GW", "", true},    {"OZU-LINK", "OZUX", false},
      {"KVELO5-GW", "", false},  {"MOTA7-GW", "OZU", false}};  // MOTA7 frames come first
  text_dialogue_module module;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.device_name) + "/" + c.sdata);
    // Each unit starts from family_unit with tcp_protocol::none, so only the name and sdata set
    // below vary between cases.
    sim_unit unit = family_unit(1, "t", tcp_protocol::none);
    unit.ident.device_name = c.device_name;
    unit.ident.sdata = c.sdata;
    EXPECT_EQ(module.serves_tcp(unit, PORT_DEVICE_COMMAND), c.speaks);
    EXPECT_FALSE(module.serves_tcp(unit, PORT_DEVICE_STATUS_ALT));
  }
}

// Fixture for tests that run a live simulator and talk to text units over TCP on COMMAND_PORT.
class TextDialogueLive : public ::testing::Test {
 protected:
  static sim_unit text_unit(unsigned host, const char* name, unsigned faults = 0) {
    sim_unit u = family_unit(host, name, tcp_protocol::text_dialogue);
    u.faults = faults;
    return u;
  }
};

// Requests arrive in pieces and several at once; each whole line is
// answered in order, and the log shows each with its answer.
TEST_F(TextDialogueLive, LinesInPiecesAndTogetherAreAnswered) {
  // dip_baud_code 3 makes the baud answer BSr3, which tells it apart from the identify answer in
  // the byte stream.
  sim_unit unit = text_unit(100, "ozu");
  unit.dip_baud_code = 3;
  running_sim sim({unit});
  ASSERT_TRUE(sim.opened()) << sim.error();
  tcp_client c(unit.address, COMMAND_PORT);
  ASSERT_TRUE(c.connected());
  // Sending one byte at a time with short pauses makes the server assemble the line across several
  // reads before it answers.
  for (char ch : std::string("#DTr\n")) {
    ASSERT_TRUE(c.send(&ch, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(c.read_text(4, 1000), "DTr\n");
  // Two whole lines and the start of a third arrive in one send: both whole lines are answered in
  // order, while "#B" waits for the rest.
  ASSERT_TRUE(c.send("#BSr\n#DTr\n#B"));
  // 9 bytes is "BSr3\n" followed by "DTr\n"; nothing is answered for the partial line yet.
  EXPECT_EQ(c.read_text(9, 1000), "BSr3\nDTr\n");
  ASSERT_TRUE(c.send("Sr\n"));
  EXPECT_EQ(c.read_text(5, 1000), "BSr3\n");
  // Four completed lines give one log line each, with the answer's newline written escaped as \n.
  const auto lines = lines_starting(sim.log_path(), "tcp-line ");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(
      lines[0].find("tcp-line unit=ozu at=" + ipv4_text(unit.address) + ":" +
                    std::to_string(COMMAND_PORT) + " line=\"#DTr\" answer=\"DTr\\n\" fault=none"),
      std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("line=\"#BSr\" answer=\"BSr3\\n\""), std::string::npos) << lines[1];
  EXPECT_TRUE(has_line(sim.log_path(), "tcp-accept ", {"unit=ozu", "module=text-dialogue"}));
}

// A settings line moves the unit: it answers NSwO, closes every connection at its old address,
// including a bystander that sent nothing, and then serves at the target address.
TEST_F(TextDialogueLive, SettingsMoveTheUnitToItsNewAddress) {
  const sim_unit unit = text_unit(101, "ozu");
  const std::uint32_t target = test_address(102);
  running_sim sim({unit});
  ASSERT_TRUE(sim.opened()) << sim.error();
  tcp_client bystander(unit.address, COMMAND_PORT);  // another connection of the unit
  ASSERT_TRUE(bystander.connected());
  tcp_client c(unit.address, COMMAND_PORT);
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(c.send("#DTr\n"));
  EXPECT_EQ(c.read_text(4, 1000), "DTr\n");
  // Whatever follows the settings line is lost in the unit's restart.
  ASSERT_TRUE(c.send(nswo_line(0, target, htonl(0xFF000000u), 0) + "#DTr\n"));
  // Asks for up to 100 bytes, yet only the settings answer arrives before the close, so the "#DTr"
  // sent right after it is never answered.
  EXPECT_EQ(c.read_text(100, 1000), "NSwO\n");
  EXPECT_TRUE(c.peer_closed());
  EXPECT_TRUE(bystander.closed_within(1000));
  expect_unit_moved(sim, unit.address, target);
  // The settings log line records the parsed values and the address the unit ends up at, which
  // here is the target itself.
  EXPECT_TRUE(has_line(sim.log_path(), "settings ",
                       {"unit=ozu via=text dhcp=0 ip=" + ipv4_text(target) +
                        " mask=255.0.0.0 gateway=0.0.0.0 address=" + ipv4_text(target)}));
  EXPECT_TRUE(has_line(sim.log_path(), "tcp-close ", {"reason=restart"}));
  // The unit speaks the dialogue at its new address.
  tcp_client again(target, COMMAND_PORT);
  ASSERT_TRUE(again.send("#DTr\n"));
  EXPECT_EQ(again.read_text(4, 1000), "DTr\n");
}

// With the dhcp flag set, a unit without dhcp_address keeps its address, while a unit with one
// moves there. Both then report dhcp in their search reply, and each answers at its resulting
// address.
TEST_F(TextDialogueLive, DhcpKeepsTheAddressOrTakesTheConfiguredLease) {
  sim_unit keeps = text_unit(103, "keeps");
  sim_unit leased = text_unit(104, "leased");
  leased.dhcp_address = test_address(105);
  running_sim sim({keeps, leased});
  ASSERT_TRUE(sim.opened()) << sim.error();
  for (const sim_unit* u : {&keeps, &leased}) {
    tcp_client c(u->address, COMMAND_PORT);
    ASSERT_TRUE(c.send(nswo_line(1, 0, 0, 0)));
    EXPECT_EQ(c.read_text(5, 1000), "NSwO\n");
    EXPECT_TRUE(c.closed_within(1000));
  }
  // The settings lines are written after the answer, so the test waits for both lines before
  // searching.
  wait_for_lines(sim.log_path(), "settings ", 2);
  for (const auto& [address, moved] :
       {std::pair{keeps.address, false}, std::pair{test_address(105), true}}) {
    SCOPED_TRACE(ipv4_text(address));
    const auto replies = search_at(address, sim.port());
    ASSERT_EQ(replies.size(), 1u);
    const std::uint8_t* info = replies[0].bytes.data() + DEV_FRAME_OFFSET_PAYLOAD;
    EXPECT_EQ(info[unit_info_offset::dhcp], 1);
    EXPECT_EQ(info[unit_info_offset::cur_dhcp], 1);
    std::uint32_t current = 0;
    // cur_ip is copied without byte swapping and compared as text with the address the unit should
    // now hold.
    std::memcpy(&current, info + unit_info_offset::cur_ip, 4);
    EXPECT_EQ(ipv4_text(current), ipv4_text(address));
    EXPECT_TRUE(accepts_tcp(address, COMMAND_PORT));
    // Only the unit that changed its address logs a move line.
    EXPECT_EQ(has_line(sim.log_path(), "move ", {"to=" + ipv4_text(address)}), moved);
  }
  // The leased unit no longer accepts connections at its old address.
  EXPECT_FALSE(accepts_tcp(leased.address, COMMAND_PORT));
}

// Each fault as the PC meets it; a refused or unanswered settings line
// leaves the unit where it was.
TEST_F(TextDialogueLive, FaultsShapeTheDialogue) {
  // answer is everything that arrives in a 250 ms read, so a silent fault shows as an empty
  // string; moves says whether the connection closes and the unit then listens at the target
  // instead of its old address.
  struct fault_case {
    const char* name;
    unsigned faults;
    std::string request;
    std::string answer;  // all that arrives within the wait
    bool moves;
    const char* fault;  // as logged
  };
  const fault_case cases[] = {
      {"tcp_silent", FAULT_TCP_SILENT, "#DTr\n", "", false, "tcp_silent"},
      {"tcp_short", FAULT_TCP_SHORT, "#DTr\n", "DT", false, "tcp_short"},
      {"identify_dtx", FAULT_IDENTIFY_DTX, "#DTr\n", "DTx\n", false, "identify_dtx"},
      {"nswo_refused", FAULT_NSWO_REFUSED, "settings", "ERR\n", false, "nswo_refused"},
      {"silent_settings", FAULT_TCP_SILENT, "settings", "", false, "tcp_silent"},
      {"short_settings", FAULT_TCP_SHORT, "settings", "NS", true, "tcp_short"},
  };
  std::vector<sim_unit> units;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    units.push_back(text_unit(static_cast<unsigned>(110 + i), cases[i].name, cases[i].faults));
  running_sim sim(units);
  ASSERT_TRUE(sim.opened()) << sim.error();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const fault_case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Targets start at host 130, clear of the units on 110 and up, so a target address stays free
    // until a unit moves there.
    const std::uint32_t target = test_address(static_cast<unsigned>(130 + i));
    tcp_client client(units[i].address, COMMAND_PORT);
    ASSERT_TRUE(client.connected());
    // The word "settings" stands for a settings line to this case's own target, built here because
    // the target depends on the index.
    const std::string request =
        c.request == "settings" ? nswo_line(0, target, htonl(0xFFFFFF00u), 0) : c.request;
    ASSERT_TRUE(client.send(request));
    EXPECT_EQ(client.read_text(100, 250), c.answer);
    EXPECT_EQ(client.peer_closed(), c.moves);
    // Both addresses are probed, so a move shows as leaving the old address and arriving at the
    // new one, and a refusal as staying put.
    EXPECT_EQ(accepts_tcp(target, COMMAND_PORT), c.moves);
    EXPECT_EQ(accepts_tcp(units[i].address, COMMAND_PORT), !c.moves);
    EXPECT_TRUE(has_line(sim.log_path(), "tcp-line ",
                         {"unit=" + std::string(c.name) + " ", std::string("fault=") + c.fault}));
  }
  EXPECT_TRUE(has_line(sim.log_path(), "tcp-line ",
                       {"unit=nswo_refused ", "answer=\"ERR\\n\" fault=nswo_refused"}));
  EXPECT_TRUE(has_line(sim.log_path(), "tcp-line ",
                       {"unit=tcp_silent ", "line=\"#DTr\" answer=\"\" fault=tcp_silent"}));
}

// A stream with no newline is cut off at the 4096-byte limit: the unit closes the connection, logs
// one tcp-oversize line and no tcp-line, and still serves a new connection afterwards.
TEST_F(TextDialogueLive, AnEndlessLineIsCutOffWithoutHarm) {
  const sim_unit unit = text_unit(140, "flood");
  running_sim sim({unit});
  ASSERT_TRUE(sim.opened()) << sim.error();
  tcp_client c(unit.address, COMMAND_PORT);
  ASSERT_TRUE(c.connected());
  const std::string chunk(1024, 'A');
  // The loop stops at the first failed send, since the close can come soon after the limit, long
  // before all 100 chunks are sent.
  for (int i = 0; i < 100; ++i)
    if (!c.send(chunk)) break;  // the unit may have hung up already
  EXPECT_TRUE(c.closed_within(2000));
  const auto lines = wait_for_lines(sim.log_path(), "tcp-oversize ", 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("unit=flood"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("module=text-dialogue"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("limit=4096"), std::string::npos) << lines[0];
  // No line was ever completed, so nothing was answered or logged as a line.
  EXPECT_TRUE(lines_starting(sim.log_path(), "tcp-line ").empty());
  // The unit serves the next peer as before.
  tcp_client next(unit.address, COMMAND_PORT);
  ASSERT_TRUE(next.send("#DTr\n"));
  EXPECT_EQ(next.read_text(4, 1000), "DTr\n");
}

}  // namespace
}  // namespace volm::sim
