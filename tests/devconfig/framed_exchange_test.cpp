// The framed exchanges against a scripted unit on 127.0.0.1: the exact
// probe and command frames sent, and the result for every kind of answer.
// Cases that wait for a time-out are in timeouts_test.cpp.
#include <ostream>

#include <gtest/gtest.h>

#include "devconfig_test_support.h"
#include "platform/result_codes.h"

namespace volm {
namespace {

using test::bytes;
using test::concat;
using test::dev_frame_bytes;
using test::net_frame_bytes;
using test::op;
using test::op_case;

// Requests and replies use different magics in each framing; a reply that carries the request
// magic is refused, as the RequestMagic cases check.
constexpr std::uint16_t dev_request = 0xF1CD;
constexpr std::uint16_t dev_reply = 0x98E1;
constexpr std::uint16_t net_request = 0x671E;
constexpr std::uint16_t net_reply = 0xB38F;

// Written out byte for byte. FrameRendering in helpers_test checks that net_frame_bytes(0x671E, 0,
// {}) gives exactly these twelve bytes, so the plx4 cases do not rest on the rendering alone.
const bytes net_probe = {0x67, 0x1e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3a, 0x7a, 0xbc, 0x72};
// These are the bytes that plx4_set_ip_payload makes from example_settings in helpers_test: two
// tag bytes, the DHCP flag 0 and a zero, then the address, mask and gateway, four bytes each.
const bytes plx4_payload = {0xc7, 0x0f, 0x00, 0x00, 0xc0, 0xa8, 0x01, 0x32,
                            0xff, 0xff, 0xff, 0x00, 0xc0, 0xa8, 0x01, 0x01};
// The mota7 payload of example_settings puts the DHCP flag 0 and three zeros where plx4 has its
// tag, then the same twelve address bytes.
const bytes mota7_payload = {0x00, 0x00, 0x00, 0x00, 0xc0, 0xa8, 0x01, 0x32,
                             0xff, 0xff, 0xff, 0x00, 0xc0, 0xa8, 0x01, 0x01};

// An empty dev_frame is 8 header bytes plus 4 CRC bytes. A probe is therefore 12 bytes, which is
// why the first step of every script waits for 12.
bytes dev_probe() { return dev_frame_bytes(dev_request, 0x0000, {}); }
// What the units answer to a probe: 76 bytes in dev_frame, 62 in net_frame.
bytes dev_probe_answer(std::uint16_t command = 0x0000, std::uint16_t magic = dev_reply) {
  // The magic can be overridden so that a case can answer with the request magic. A 64-byte
  // payload plus 12 framing bytes gives the 76 bytes.
  return dev_frame_bytes(magic, command, bytes(64, 0x5A));
}
// A 50-byte payload plus the 8-byte header and 4-byte CRC gives 62 bytes.
bytes net_probe_answer() { return net_frame_bytes(net_reply, 0x0000, bytes(50, 0x5A)); }

// Flips the lowest bit of one byte. at() throws on an index past the end, so a wrong offset fails
// the case instead of touching memory beyond the frame.
bytes flipped(bytes b, std::size_t at) {
  b.at(at) ^= 0x01;
  return b;
}

// Like flipped, this goes through at(), so an offset outside the frame throws instead of growing
// the frame.
bytes with_byte(bytes b, std::size_t at, std::uint8_t value) {
  b.at(at) = value;
  return b;
}

// The second step waits for 28 more bytes: the 8-byte header, the 16-byte payload and the 4-byte
// CRC of the set-IP request. The unit must have received the probe and the request back to back.
op_case mota7_set_ip(const char* name, const bytes& probe_answer, const bytes& answer, int result) {
  const bytes request = dev_frame_bytes(dev_request, 0x0021, mota7_payload);
  return {name,
          op::mota7_set_ip,
          {{12, probe_answer}, {28, answer}},
          result,
          concat({dev_probe(), request})};
}

// Same shape as mota7_set_ip in net_frame. Both framings add 12 bytes to the payload, so the steps
// are again 12 and 28.
op_case plx4_set_ip(const char* name, const bytes& probe_answer, const bytes& answer, int result) {
  const bytes request = net_frame_bytes(net_request, 0x0021, plx4_payload);
  return {name,
          op::plx4_set_ip,
          {{12, probe_answer}, {28, answer}},
          result,
          concat({net_probe, request})};
}

// A probe answer that is refused ends the operation before its command.
op_case refused_probe(const char* name, op o, const bytes& probe, const bytes& probe_answer,
                      serial_settings record = {}) {
  // There is only one step, and only the probe is expected. Any command frame sent after the
  // refused answer would appear as extra received bytes. The record goes in and comes out
  // unchanged, so a refused probe must leave it alone.
  return {name, o, {{12, probe_answer}}, RC_FILE_INVALID, probe, record, record};
}

op_case get_baud(const char* name, const bytes& answer, int result, serial_settings in,
                 serial_settings out) {
  // The probe and the get-baud request both have empty payloads, so each is 12 bytes. The answer
  // carries the code in the first byte of its payload.
  return {name,
          op::mota7_get_baud,
          {{12, dev_probe_answer()}, {12, answer}},
          result,
          concat({dev_probe(), dev_frame_bytes(dev_request, 0x0024, {})}),
          in,
          out};
}

op_case set_baud(const char* name, std::uint8_t index, std::uint8_t code, const bytes& answer,
                 int result) {
  // The record is identical before and after, so setting the rate must not rewrite the caller's
  // record. The code is padded with zeros to the four bytes a dev_frame payload needs, which makes
  // the request 16 bytes.
  const serial_settings record{2, index, 0x05, 0};
  return {name,
          op::mota7_set_baud,
          {{12, dev_probe_answer()}, {16, answer}},
          result,
          concat({dev_probe(), dev_frame_bytes(dev_request, 0x0025, {code, 0, 0, 0})}),
          record,
          record};
}

// The accepting answers are empty frames that echo the command under the reply magic. Each is 12
// bytes, so offsets 8 to 11 are its CRC.
const bytes set_ip_done = dev_frame_bytes(dev_reply, 0x0021, {});
const bytes plx4_set_ip_done = net_frame_bytes(net_reply, 0x0021, {});
const bytes set_baud_done = dev_frame_bytes(dev_reply, 0x0025, {});
bytes baud_answer(std::uint8_t code) { return dev_frame_bytes(dev_reply, 0x0024, {code, 0, 0, 0}); }
// Every field of this record is non-zero. A get-baud success therefore shows the whole record
// becoming {0, index, 0, 0}, and a failure shows preset left intact.
const serial_settings preset{2, 3, 0x11, 5};

class FramedExchange : public ::testing::TestWithParam<op_case> {};

// run_case plays the script against a fresh unit. check_outcome then compares the result, every
// received byte, the client's close and the record.
TEST_P(FramedExchange, SendsTheExactFramesAndJudgesTheAnswer) {
  const op_case& c = GetParam();
  test::check_outcome(c, test::run_case(c));
}

// Offset 11 is the last CRC byte of the 12-byte answer. Offset 2 lies in the little-endian
// header's reserved field. Offset 74 lies in the CRC of the 76-byte probe answer. Commands 0x8006
// and 0x0024 are refused as RC_FILE_INVALID rather than mapped to another result.
INSTANTIATE_TEST_SUITE_P(
    Mota7SetIp, FramedExchange,
    ::testing::Values(
        mota7_set_ip("Accepted", dev_probe_answer(), set_ip_done, RC_SUCCESS),
        mota7_set_ip("AnswerWithWrongCommand", dev_probe_answer(),
                     dev_frame_bytes(dev_reply, 0x0024, {}), RC_FILE_INVALID),
        mota7_set_ip("StatusIsNotMapped", dev_probe_answer(),
                     dev_frame_bytes(dev_reply, 0x8006, {}), RC_FILE_INVALID),
        mota7_set_ip("AnswerWithCorruptChecksum", dev_probe_answer(), flipped(set_ip_done, 11),
                     RC_FILE_INVALID),
        mota7_set_ip("AnswerWithCorruptHeader", dev_probe_answer(), flipped(set_ip_done, 2),
                     RC_FILE_INVALID),
        mota7_set_ip("AnswerWithRequestMagic", dev_probe_answer(),
                     dev_frame_bytes(dev_request, 0x0021, {}), RC_FILE_INVALID),
        refused_probe("ProbeStatus8006", op::mota7_set_ip, dev_probe(), dev_probe_answer(0x8006)),
        refused_probe("ProbeWrongCommand", op::mota7_set_ip, dev_probe(), dev_probe_answer(0x0021)),
        refused_probe("ProbeRequestMagic", op::mota7_set_ip, dev_probe(),
                      dev_probe_answer(0x0000, dev_request)),
        refused_probe("ProbeCorruptChecksum", op::mota7_set_ip, dev_probe(),
                      flipped(dev_probe_answer(), 74)),
        // The length claims 4 bytes more than the 76 read: never looked at.
        refused_probe("ProbeLongerThanRead", op::mota7_set_ip, dev_probe(),
                      with_byte(dev_probe_answer(), 4, 68))),
    test::case_name);

// ProbeInLittleEndianFraming pads a 60-byte dev_frame (48-byte payload) with two zeros to reach
// the 62 bytes of a real net_frame probe answer, so only the framing differs. Offset 8 is the
// first CRC byte of the done frame, and offset 61 is the last CRC byte of the probe answer.
INSTANTIATE_TEST_SUITE_P(
    Plx4SetIp, FramedExchange,
    ::testing::Values(plx4_set_ip("Accepted", net_probe_answer(), plx4_set_ip_done, RC_SUCCESS),
                      plx4_set_ip("AnswerWithWrongCommand", net_probe_answer(),
                                  net_frame_bytes(net_reply, 0x0024, {}), RC_FILE_INVALID),
                      plx4_set_ip("AnswerWithCorruptChecksum", net_probe_answer(),
                                  flipped(plx4_set_ip_done, 8), RC_FILE_INVALID),
                      plx4_set_ip("AnswerWithRequestMagic", net_probe_answer(),
                                  net_frame_bytes(net_request, 0x0021, {}), RC_FILE_INVALID),
                      plx4_set_ip("AnswerInLittleEndianFraming", net_probe_answer(), set_ip_done,
                                  RC_FILE_INVALID),
                      refused_probe("ProbeInLittleEndianFraming", op::plx4_set_ip, net_probe,
                                    concat({dev_frame_bytes(dev_reply, 0x0000, bytes(48, 0x5A)),
                                            {0, 0}})),
                      refused_probe("ProbeStatus8006", op::plx4_set_ip, net_probe,
                                    net_frame_bytes(net_reply, 0x8006, bytes(50, 0x5A))),
                      refused_probe("ProbeCorruptChecksum", op::plx4_set_ip, net_probe,
                                    flipped(net_probe_answer(), 61))),
    test::case_name);

// Code 5 lies outside 0..3 and reads as index 8, like every unknown code. Offset 13 lies in the
// CRC of the 16-byte answer. AnswerWithoutPayload still delivers 16 bytes, but the frame itself
// declares no payload.
INSTANTIATE_TEST_SUITE_P(
    Mota7GetBaud, FramedExchange,
    ::testing::Values(
        get_baud("Code0Is115200", baud_answer(0), RC_SUCCESS, preset, {0, 7, 0, 0}),
        get_baud("Code2Is460800", baud_answer(2), RC_SUCCESS, preset, {0, 9, 0, 0}),
        get_baud("Code3Is921600", baud_answer(3), RC_SUCCESS, preset, {0, 10, 0, 0}),
        get_baud("Code5ReadsAs230400", baud_answer(5), RC_SUCCESS, {0, 7, 0, 0}, {0, 8, 0, 0}),
        get_baud("AnswerWithWrongCommand", dev_frame_bytes(dev_reply, 0x0025, {2, 0, 0, 0}),
                 RC_FILE_INVALID, preset, preset),
        get_baud("AnswerWithCorruptChecksum", flipped(baud_answer(2), 13), RC_FILE_INVALID, preset,
                 preset),
        // An empty answer frame and four more bytes: no code to read.
        get_baud("AnswerWithoutPayload",
                 concat({dev_frame_bytes(dev_reply, 0x0024, {}), {2, 0, 0, 0}}), RC_FILE_INVALID,
                 preset, preset),
        refused_probe("ProbeStatus8006", op::mota7_get_baud, dev_probe(), dev_probe_answer(0x8006),
                      preset)),
    test::case_name);

// Indices 7 to 10 send codes 0 to 3. Any other index, such as 6 here, sends code 1, the same code
// as index 8.
INSTANTIATE_TEST_SUITE_P(
    Mota7SetBaud, FramedExchange,
    ::testing::Values(set_baud("Index7SendsCode0", 7, 0, set_baud_done, RC_SUCCESS),
                      set_baud("Index6SendsCode1", 6, 1, set_baud_done, RC_SUCCESS),
                      set_baud("Index8SendsCode1", 8, 1, set_baud_done, RC_SUCCESS),
                      set_baud("Index9SendsCode2", 9, 2, set_baud_done, RC_SUCCESS),
                      set_baud("Index10SendsCode3", 10, 3, set_baud_done, RC_SUCCESS),
                      set_baud("AnswerWithWrongCommand", 9, 2,
                               dev_frame_bytes(dev_reply, 0x0024, {}), RC_FILE_INVALID),
                      set_baud("StatusIsNotMapped", 9, 2, dev_frame_bytes(dev_reply, 0x8007, {}),
                               RC_FILE_INVALID)),
    test::case_name);

}  // namespace
}  // namespace volm
