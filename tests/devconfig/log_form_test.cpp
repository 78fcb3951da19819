// The communication log shows the text dialogue as escaped text and the
// framed exchanges in hexadecimal.
#include <gtest/gtest.h>

#include "comm/comfce_test_support.h"
#include "devconfig_test_support.h"
#include "platform/result_codes.h"

namespace volm {
namespace {

using test::bytes;
using test::op;
using test::text_bytes;

TEST(DevconfigLog, TextDialogueIsLoggedAsText) {
  // Lines written to the communication log during the test are read back through log.
  test::scoped_temp_log log;
  // The expected request is both commands of the dialogue joined, each starting with its '#'.
  const test::op_case c{"Logged",
                        op::ozu_set_ip,
                        {{5, text_bytes("DTr\n")}, {35, text_bytes("NSwO\n")}},
                        RC_SUCCESS,
                        text_bytes("#DTr\n#NSwO00IC0A80132MFFFFFF00GC0A80101\n")};
  test::check_outcome(c, test::run_case(c));
  const auto lines = log.lines();
  // One log line for each exchange: the two commands give two lines.
  ASSERT_EQ(lines.size(), 2u);
  const auto first = test::scoped_temp_log::columns(lines[0]);
  ASSERT_EQ(first.size(), 6u) << lines[0];
  EXPECT_EQ(first[3], "127.0.0.1:" + first[3].substr(10));
  // The line break is logged as a backslash and n, keeping each exchange on one log line.
  EXPECT_EQ(first[4], "#DTr\\n");
  EXPECT_EQ(first[5], "DTr\\n");
  const auto second = test::scoped_temp_log::columns(lines[1]);
  ASSERT_EQ(second.size(), 6u) << lines[1];
  EXPECT_EQ(second[4], "#NSwO00IC0A80132MFFFFFF00GC0A80101\\n");
}

// One framed operation makes two exchanges, the probe and then the request, each logged on its own
// line.
TEST(DevconfigLog, FramesAreLoggedInHexadecimal) {
  test::scoped_temp_log log;
  const bytes probe = test::dev_frame_bytes(0xF1CD, 0x0000, {});
  const bytes probe_answer = test::dev_frame_bytes(0x98E1, 0x0000, bytes(64, 0x5A));
  const bytes request = test::dev_frame_bytes(0xF1CD, 0x0024, {});
  const bytes answer = test::dev_frame_bytes(0x98E1, 0x0024, {1, 0, 0, 0});
  const test::op_case c{"Logged",
                        op::mota7_get_baud,
                        {{12, probe_answer}, {12, answer}},
                        RC_SUCCESS,
                        test::concat({probe, request}),
                        {0, 0, 0, 0},
                        {0, 8, 0, 0}};
  test::check_outcome(c, test::run_case(c));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  const auto first = test::scoped_temp_log::columns(lines[0]);
  const auto second = test::scoped_temp_log::columns(lines[1]);
  ASSERT_EQ(first.size(), 6u) << lines[0];
  ASSERT_EQ(second.size(), 6u) << lines[1];
  // Columns 4 and 5 hold each sent and received frame in full, in uppercase hex.
  EXPECT_EQ(first[4], test::hex_upper(probe));
  EXPECT_EQ(first[5], test::hex_upper(probe_answer));
  EXPECT_EQ(second[4], test::hex_upper(request));
  EXPECT_EQ(second[5], test::hex_upper(answer));
}

}  // namespace
}  // namespace volm
