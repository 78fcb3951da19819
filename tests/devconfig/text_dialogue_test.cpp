// The text dialogue against a scripted unit on 127.0.0.1: the exact lines
// sent, the prefixes accepted and the results for every kind of answer.
// Cases that wait for a time-out are in timeouts_test.cpp.
#include <ostream>

#include <gtest/gtest.h>

#include "devconfig_test_support.h"
#include "platform/result_codes.h"

namespace volm {
namespace {

using test::op;
using test::op_case;
using test::text_bytes;

// The first line of every operation; each case expects it sent first, and a unit answer counts
// only if it begins with "DTr" in exactly that case.
const std::string identify = "#DTr\n";
// The second line of the set-IP operation, compared byte for byte with what the operation sends
// after a good identify answer.
const std::string network_line = "#NSwO00IC0A80132MFFFFFF00GC0A80101\n";
// The second line of the baud read; the reply must begin with "BSr", and the one character after
// any spaces is taken as a hexadecimal code.
const std::string baud_read = "#BSr\n";

// Pairs a scripted reply with the length of the request it follows, e.g. identify is 5 bytes, so
// the step is {5, the reply's bytes}.
test::peer_step answer(const std::string& request, const std::string& reply) {
  return {request.size(), text_bytes(reply)};
}

// Both units answer in turn; the expected sent bytes are identify followed by network_line, so a
// missing, reordered or altered line fails the case.
op_case set_ip(const char* name, const std::string& identify_answer,
               const std::string& network_answer, int result) {
  return {name,
          op::ozu_set_ip,
          {answer(identify, identify_answer), answer(network_line, network_answer)},
          result,
          text_bytes(identify + network_line)};
}

// The identify step always succeeds here, so each case only varies the baud answer; in is the
// record before the call and out the record expected after it.
op_case read_baud(const char* name, const std::string& baud_answer, int result, serial_settings in,
                  serial_settings out) {
  return {name,
          op::ozu_read_baud,
          {answer(identify, "DTr\n"), answer(baud_read, baud_answer)},
          result,
          text_bytes(identify + baud_read),
          in,
          out};
}

// A unit that does not speak the dialogue gets no second command.
op_case not_the_dialogue(const char* name, op o, const std::string& identify_answer,
                         serial_settings record = {}) {
  // Only identify is expected on the wire, and the record must come back exactly as given, so a
  // refused unit changes nothing.
  return {name,   o,     {answer(identify, identify_answer)}, RC_FILE_INVALID, text_bytes(identify),
          record, record};
}

// Each op_case in the suites below becomes one run of the same test body.
class TextDialogue : public ::testing::TestWithParam<op_case> {};

// run_case drives the operation against the scripted unit; check_outcome compares the result code,
// the bytes sent and the record.
TEST_P(TextDialogue, SendsTheExactLinesAndJudgesTheAnswer) {
  const op_case& c = GetParam();
  test::check_outcome(c, test::run_case(c));
}

// baud_index is 3 and line_format 0x11, so the cases show which fields a read replaces: code 2
// gives baud_index 8 and zeroes the others.
const serial_settings preset{5, 3, 0x11, 7};

// Answers are accepted by prefix, so text after "DTr" or "NSwO" is ignored, but the prefix itself
// is case-sensitive and a bare line feed is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextDialogue,
    ::testing::Values(
        set_ip("SetIpAccepted", "DTr 2.14 OEM\n", "NSwO\n", RC_SUCCESS),
        set_ip("IdentifyExactlyDTrAccepted", "DTr\n", "NSwO saved, restarting\n", RC_SUCCESS),
        set_ip("CapitalWRefused", "DTr\n", "NSWO\n", RC_INVALID_OPERATION),
        set_ip("LowerCaseOIsRefused", "DTr\n", "NSwo\n", RC_INVALID_OPERATION),
        set_ip("OtherAnswerRefused", "DTr\n", "ERR 3\n", RC_INVALID_OPERATION),
        set_ip("EmptyAnswerRefused", "DTr\n", "\n", RC_INVALID_OPERATION),
        not_the_dialogue("IdentifyDTxIsNotTheDialogue", op::ozu_set_ip, "DTx\n"),
        not_the_dialogue("IdentifyLowerCaseIsNotTheDialogue", op::ozu_set_ip, "dtr\n"),
        not_the_dialogue("IdentifyTooShortIsNotTheDialogue", op::ozu_set_ip, "DT\n"),
        read_baud("Code2Is230400", "BSr2\n", RC_SUCCESS, preset, {0, 8, 0, 0}),
        read_baud("Code0Is57600", "BSr0\n", RC_SUCCESS, preset, {0, 6, 0, 0}),
        read_baud("Code3Is460800", "BSr3 DIP\n", RC_SUCCESS, preset, {0, 9, 0, 0}),
        read_baud("LeadingSpacesSkipped", "BSr  1\n", RC_SUCCESS, preset, {0, 7, 0, 0}),
        read_baud("OnlyOneDigitRead", "BSr12\n", RC_SUCCESS, preset, {0, 7, 0, 0}),
        read_baud("CodeFKeepsThePreset", "BSrF\n", RC_SUCCESS, {1, 4, 0x11, 9}, {0, 4, 0, 0}),
        read_baud("NonHexReadsAsCode0", "BSrZ\n", RC_SUCCESS, preset, {0, 6, 0, 0}),
        read_baud("OtherPrefixRefused", "BSx2\n", RC_INVALID_OPERATION, preset, preset),
        not_the_dialogue("BaudIdentifyDTxIsNotTheDialogue", op::ozu_read_baud, "DTx\n", preset)),
    test::case_name);

// A unit that fills the whole receive buffer without ending its line has not
// answered, whatever the line begins with: nothing further is sent to it and
// the record keeps its preset.
std::string unended(const char* start, std::size_t total) {
  // Pads with 'x' up to total bytes and never adds a line feed, e.g. unended("DTr", 1024) is "DTr"
  // then 1021 'x'.
  std::string text(start);
  text.resize(total, 'x');
  return text;
}

// The lengths 1024, 3000 and 8192 all end in RC_TIMEOUT with no later line sent; the last case's
// 1023 characters plus "\n" make 1024 bytes.
INSTANTIATE_TEST_SUITE_P(
    FullBufferWithoutLineEnd, TextDialogue,
    ::testing::Values(
        op_case{"IdentifyFillsTheBuffer",
                op::ozu_set_ip,
                {answer(identify, unended("DTr", 1024))},
                RC_TIMEOUT,
                text_bytes(identify)},
        op_case{"IdentifyOverflowsTheBuffer",
                op::ozu_set_ip,
                {answer(identify, unended("DTr", 3000))},
                RC_TIMEOUT,
                text_bytes(identify)},
        op_case{"NetworkAnswerFillsTheBuffer",
                op::ozu_set_ip,
                {answer(identify, "DTr\n"), answer(network_line, unended("NSwO", 1024))},
                RC_TIMEOUT,
                text_bytes(identify + network_line)},
        op_case{"BaudIdentifyFillsTheBuffer",
                op::ozu_read_baud,
                {answer(identify, unended("DTr", 8192))},
                RC_TIMEOUT,
                text_bytes(identify),
                preset,
                preset},
        op_case{"BaudAnswerFillsTheBuffer",
                op::ozu_read_baud,
                {answer(identify, "DTr\n"), answer(baud_read, unended("BSr2", 8192))},
                RC_TIMEOUT,
                text_bytes(identify + baud_read),
                preset,
                preset},
        // One byte short of full with its line feed last is still an answer.
        op_case{"LongestLineStillAnswers",
                op::ozu_set_ip,
                {answer(identify, unended("DTr", 1023) + "\n"), answer(network_line, "NSwO\n")},
                RC_SUCCESS,
                text_bytes(identify + network_line)}),
    test::case_name);

}  // namespace
}  // namespace volm
