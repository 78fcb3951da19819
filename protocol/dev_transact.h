// One request/response exchange of device frames over UDP with a single
// unit, as used for reading and writing its serial settings.
#pragma once

#include <cstddef>
#include <cstdint>

namespace volm {

// The time a unit gets to answer a unicast request.
inline constexpr int DEV_TRANSACT_TIMEOUT_MS = 2000;

// Sends a dev_frame with the command and payload to host (dotted IPv4 text)
// and port from an unbound UDP socket, then waits up to timeout_ms for the
// unit's answer. Datagrams from any other address or port are ignored; the
// first datagram from the unit decides the result.
//
// Results:
//   0     the answer: its payload length in *reply_length (when given), its
//         payload copied to reply (when given);
//   87    null host, host text that is not an IPv4 address, null payload with
//         a non-zero length, payload above 2048 bytes or not a multiple of 4
//         (such a frame cannot be sealed);
//   110   no socket;   29 nothing sent;   4317 the readiness test failed;
//   111   the answer does not fit reply_capacity (its length is still
//         reported, nothing is copied);
//   a status word from the unit, or a malformed datagram from it, maps
//   through dev_status_to_result (13 for anything unrecognised);
//   1460  no answer in time.
int dev_transact(const char* host, std::uint16_t port, std::uint16_t command, const void* payload,
                 std::size_t payload_length, void* reply, std::size_t reply_capacity,
                 std::size_t* reply_length, int timeout_ms);

// How dev_transact judges the first datagram from the unit: the results
// above for an answer, a status word or anything malformed.
int dev_judge_reply(const std::uint8_t* data, std::size_t count, std::uint16_t command, void* reply,
                    std::size_t reply_capacity, std::size_t* reply_length);

}  // namespace volm
