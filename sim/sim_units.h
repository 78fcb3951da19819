// The simulated units: what each one says about itself, the faults it plays
// and the 192-byte unit info block it answers a search with. The table of
// units is plain data that every protocol module reads and may change (a
// later assignment gives a unit a new address, for instance).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "protocol/device_record.h"

namespace volm::sim {

// Faults a unit can play. The first group shapes the answer to a search: a
// unit may carry several; silent wins over everything, after_window over
// late. The second group shapes the TCP command port and the assignment by
// MAC; each names the one answer it spoils. The third shapes the
// configuration blocks on port 80, the fourth the serial settings over UDP.
enum sim_fault : unsigned {
  FAULT_BAD_CHECKSUM = 1u << 0,         // checksum does not match the frame
  FAULT_REQUEST_MAGIC = 1u << 1,        // 0xF1CD instead of 0x98E1, correctly sealed
  FAULT_PAYLOAD_188 = 1u << 2,          // the block cut to 188 bytes
  FAULT_PAYLOAD_196 = 1u << 3,          // the block followed by 4 zero bytes
  FAULT_FOREIGN_FAMILY = 1u << 4,       // the family text replaced by FOREIGN_FAMILY
  FAULT_TWICE = 1u << 5,                // the same reply sent two times
  FAULT_SILENT = 1u << 6,               // no reply at all
  FAULT_LATE = 1u << 7,                 // reply after late_ms
  FAULT_AFTER_WINDOW = 1u << 8,         // reply after after_window_ms
  FAULT_TCP_SILENT = 1u << 9,           // port 10001 accepts but never answers nor acts
  FAULT_TCP_SHORT = 1u << 10,           // every TCP answer cut short (see the README)
  FAULT_PROBE_STATUS = 1u << 11,        // probe answered with status 0x8006 as its command
  FAULT_SET_IP_WRONG_CMD = 1u << 12,    // SET_IP answered with command 0x0022
  FAULT_IDENTIFY_DTX = 1u << 13,        // "#DTr" answered "DTx"
  FAULT_NSWO_REFUSED = 1u << 14,        // "#NSwO" answered "ERR", settings not taken
  FAULT_MAC_NO_ACK = 1u << 15,          // assignment by MAC taken but not acknowledged
  FAULT_HTTP_404 = 1u << 16,            // every request answered "404 Not Found", nothing done
  FAULT_HTTP_SHORT_BODY = 1u << 17,     // the answer's body cut to 3 characters
  FAULT_HTTP_ODD_BODY = 1u << 18,       // the answer's body followed by one more digit
  FAULT_HTTP_STATUS_8007 = 1u << 19,    // every request answered with status 0x8007, nothing done
  FAULT_HTTP_STATUS_8001 = 1u << 20,    // the same with 0x8001
  FAULT_HTTP_STATUS_8002 = 1u << 21,    // the same with 0x8002
  FAULT_HTTP_SILENT = 1u << 22,         // port 80 accepts and reads but never answers nor acts
  FAULT_HTTP_DRIP = 1u << 23,           // the answer sent one byte every http_drip_ms
  FAULT_HTTP_ENDLESS = 1u << 24,        // a body of hex digits that goes on until the idle time
  FAULT_SERIAL_ANSWER_16 = 1u << 25,    // GET_SERIAL answered with 16 payload bytes
  FAULT_SERIAL_ANSWER_4 = 1u << 26,     // GET_SERIAL answered with the 4-byte record only
  FAULT_SERIAL_STATUS_BUSY = 1u << 27,  // GET/SET_SERIAL answered with status 0x8001
  FAULT_DIRECTED_ONLY = 1u << 28,       // only a search sent to the unit's own address is
                                        // answered, as from a unit behind a router
  FAULT_BROADCAST_ONLY = 1u << 29,      // a search sent to the unit's own address is ignored
};
inline constexpr const char* FOREIGN_FAMILY = "OTHER";

// Name of one fault as written in the configuration and the log, or null.
const char* fault_name(unsigned fault);
// The fault of a configuration name; false for an unknown name.
bool fault_from_name(const std::string& name, unsigned* fault);
// Every fault of a set joined by "+", or "none".
std::string faults_text(unsigned faults);

struct sim_date {
  std::uint16_t year = 2024;
  std::uint8_t month = 5;
  std::uint8_t day = 1;
};

// IPv4 addresses are held in network order, which in memory is the dotted
// order the unit info block wants.
struct sim_ip_settings {
  std::uint32_t ip = 0;
  std::uint32_t mask = 0;
  std::uint32_t gateway = 0;
};

// The identity block's fields; texts are at most their field's width.
struct sim_ident {
  std::string device_name;
  std::string model;
  std::string oem_name;
  std::string serial_number;
  std::uint16_t firmware = 0;
  sim_date fw_date;
  std::string sdata;
  std::array<std::uint8_t, 2> reserved{};  // bytes 50 and 51, between the date and sdata
};

struct sim_unit {
  std::string name;           // for the log only
  std::uint32_t address = 0;  // where it answers from and listens; network order
  std::string family = "KVELO5";
  std::uint16_t module_firmware = 100;
  sim_date module_fw_date;
  sim_ident ident;
  std::array<std::uint8_t, 6> mac{};
  bool dhcp = false;
  sim_ip_settings configured;
  bool cur_dhcp = false;
  sim_ip_settings current;  // all zero: the program fills it from the configured one
  std::array<std::uint8_t, 2> busy{};
  std::array<std::uint8_t, 4> serial{0, 7, 0, 0};  // 115200, 8 data bits, no parity, 1 stop
  std::vector<std::uint16_t> tcp_ports;            // unit-side ports that accept
  unsigned faults = 0;                             // sim_fault bits
  long late_ms = 2500;
  long after_window_ms = 3600;
  std::uint8_t dip_baud_code = 1;  // the DIP switches' code a "#BSr" reports (1 = 115200)
  std::uint8_t baud_code = 0;      // the framed baud code (0 = 115200), GET_BAUD / SET_BAUD
  std::uint32_t dhcp_address = 0;  // where DHCP puts the unit; 0 = it keeps its address
  bool ignore_udp = false;         // GET_SERIAL / SET_SERIAL go unanswered (the HTTP path is taken)
  bool keep_identity = false;      // a written identity block is acknowledged but not taken
  long restart_ms = 3000;          // how long the restart command keeps the unit silent
  long http_drip_ms = 300;         // the pace of the http_drip fault
  // Where search replies and by-MAC acknowledgements go: to the requester,
  // to 255.255.255.255, or to the unit's own subnet broadcast (address and
  // configured mask), the way units without a route back answer.
  enum class answer_mode { requester, broadcast, subnet_broadcast };
  answer_mode answer_by = answer_mode::requester;
  std::uint16_t reply_port = 0;  // the source port of those answers; 0 = the unit port
  long flood = 0;                // a search answered this many times, each with another MAC
  // A broken search reply beyond the faults above: the command field a
  // status word (0x8001), the length field claiming 2048 bytes, or a sealed
  // frame of 1024 payload bytes (more than a receive buffer takes).
  enum class reply_shape { normal, status_command, length_overstated, oversized };
  reply_shape search_reply = reply_shape::normal;
  bool ignore_mac_settings = false;  // an assignment by MAC is acknowledged, not taken
  unsigned misbehaviour = 0;       // sim_misbehaviour bits (misbehaviour.h)
  long tcp_drip_ms = 1000;         // the pace of the tcp_drip misbehaviour
  // The 8 bytes after the record in a GET_SERIAL answer; SET_SERIAL should
  // bring them back unchanged.
  std::array<std::uint8_t, 8> serial_tail{0x5A, 0xA5, 0x10, 0x20, 0x30, 0x40, 0xC3, 0x3C};

  // Run-time state, not configuration: the client addresses (network order)
  // logged in on port 80. A restart forgets them.
  std::set<std::uint32_t> http_logins;
  bool restarted = false;  // has restarted at least once (http_relogin_refused)
};

// What a unit speaks on its TCP command port, decided by its identity the
// way the program decides it: MOTA7 frames first, then PLX4 frames, then the
// text dialogue of the OEM-tagged (and MOTU7) units; anything else only
// accepts the connection.
enum class tcp_protocol { none, text_dialogue, dev_frames, net_frames };
tcp_protocol tcp_protocol_of(const sim_unit& unit);

// Whether a unit can answer from and listen on the address: not 0.0.0.0,
// not multicast, not broadcast.
bool usable_unit_address(std::uint32_t address);

// Writes the unit's 192-byte unit info block field by field.
void build_unit_info(const sim_unit& unit, std::uint8_t out[UNIT_INFO_SIZE]);
// Writes the unit's 64-byte identity block.
void build_ident(const sim_unit& unit, std::uint8_t out[DEV_INFO_SIZE]);
// Reads a 64-byte identity block back. Text fields keep every byte up to
// their last non-NUL one, so a block written and read again is the same
// byte for byte (a name overwritten in its first bytes only keeps the rest).
sim_ident ident_from_bytes(const std::uint8_t in[DEV_INFO_SIZE]);

// Dotted text of an address in network order.
std::string ipv4_text(std::uint32_t address);

}  // namespace volm::sim
