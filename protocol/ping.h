// Ping of a unit: one ICMP echo with 32 data bytes, and the dotted address
// text the ping commands start from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/icmp.h"

namespace volm {

// Time-outs of the callers: the Ping command, and the probes that look for
// a free address before one is assigned.
inline constexpr int PING_COMMAND_TIMEOUT_MS = 1000, PING_PROBE_TIMEOUT_MS = 500;

inline constexpr std::size_t PING_DATA_SIZE = 32;
inline constexpr std::uint8_t PING_DATA_BYTE = 0x40;

// Results of ping_device. The numbers are those the program has always
// reported for these cases, so the messages and scripts built on them stay.
inline constexpr int PING_ANSWERED = 0;
// No ICMP socket of any kind can be opened here: the datagram kind is not
// allowed to our group (net.ipv4.ping_group_range) and the raw kind needs
// root or CAP_NET_RAW.
inline constexpr int PING_NOT_AVAILABLE = 2;
// A socket was opened but the system refused to send the echo (no route to
// the address, a broadcast address, ...).
inline constexpr int PING_CANNOT_SEND = 22;
// No echo reply with exactly our 32 data bytes came within the time-out: no
// answer, a shortened or lengthened echo, an error reported by the network,
// or the address 0.0.0.0, which names no host.
inline constexpr int PING_NO_REPLY = 14;

// Which socket kinds a ping may try (tests pin one down), and what a ping
// used and saw.
struct ping_options {
  unsigned socket_kinds = net::icmp_any;
};
struct ping_report {
  unsigned socket_kind = net::icmp_none;  // the kind that was opened
  bool replied = false;                   // an echo reply of ours came
  std::size_t reply_data_size = 0;        // its data bytes
};

// Sends one echo to the address (network order) and waits at most
// timeout_ms for its reply: PING_ANSWERED, PING_NOT_AVAILABLE,
// PING_CANNOT_SEND or PING_NO_REPLY.
int ping_device(std::uint32_t addr_network_order, unsigned timeout_ms);
// The same with a choice of socket kinds; report (may be null) is filled.
int ping_device_with(std::uint32_t addr_network_order, unsigned timeout_ms,
                     const ping_options& options, ping_report* report);

// Dotted decimal text ("10.0.0.1") to an address in host order, the first
// number in the most significant byte. Exactly four numbers separated by
// single dots, each beginning with a digit and at most 255, and nothing
// before or after them. 1 on success; 0 on failure, with *value_host_order
// left as it was.
int parse_ipv4_text(const char16_t* text, std::uint32_t* value_host_order);

}  // namespace volm
