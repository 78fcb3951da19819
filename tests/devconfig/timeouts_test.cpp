// What waits for the operations' fixed time-outs (a silent unit, a short
// answer, a refused connection) and the argument checks. The time-outs are
// the real ones, so the waiting cases run side by side.
#include <functional>
#include <future>
#include <vector>

#include <gtest/gtest.h>

#include "devconfig/framed_exchange.h"
#include "devconfig/text_dialogue.h"
#include "devconfig_test_support.h"
#include "platform/result_codes.h"
#include "support/useful.h"

namespace volm {
namespace {

using test::bytes;
using test::op;
using test::op_case;
using test::text_bytes;

struct timed_case {
  op_case c;
  double min_ms;  // the operation's own time-out, less the clock's slack
  double max_ms;
};

const bytes dev_probe = test::dev_frame_bytes(0xF1CD, 0x0000, {});

std::vector<timed_case> silent_and_short_cases() {
  const serial_settings preset{1, 7, 0, 0};
  return {
      {{"IdentifyNeverAnswered", op::ozu_set_ip, {{5, {}}}, RC_TIMEOUT, text_bytes("#DTr\n")},
       450,
       2000},
      // The rate is read with a longer patience than the other commands.
      {{"BaudNeverAnswered",
        op::ozu_read_baud,
        {{5, text_bytes("DTr\n")}, {5, {}}},
        RC_TIMEOUT,
        text_bytes("#DTr\n#BSr\n"),
        preset,
        preset},
       3950,
       5500},
      // 12 of the 76 bytes: a whole frame, but not the whole answer.
      {{"ProbeAnswerTooShort",
        op::mota7_set_ip,
        {{12, test::dev_frame_bytes(0x98E1, 0x0000, {})}},
        RC_TIMEOUT,
        dev_probe},
       450,
       2000},
  };
}

TEST(DevconfigTimeouts, SilentOrShortAnswersEndInTheTimeout) {
  const std::vector<timed_case> cases = silent_and_short_cases();
  std::vector<std::future<test::outcome>> running;
  for (const timed_case& t : cases) {
    running.push_back(std::async(std::launch::async, [&t] { return test::run_case(t.c); }));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const timed_case& t = cases[i];
    const test::outcome o = running[i].get();
    SCOPED_TRACE(t.c.name);
    test::check_outcome(t.c, o);
    EXPECT_GE(o.elapsed_ms, t.min_ms);
    EXPECT_LT(o.elapsed_ms, t.max_ms);
  }
}

TEST(DevconfigTimeouts, RefusedConnectionGivesTheConnectError) {
  const op every_op[] = {op::ozu_set_ip,  op::ozu_read_baud,  op::mota7_set_ip,
                         op::plx4_set_ip, op::mota7_get_baud, op::mota7_set_baud};
  struct result {
    int code;
    double elapsed_ms;
    serial_settings record;
  };
  test::refusing_port closed;
  std::vector<std::future<result>> running;
  for (op o : every_op) {
    running.push_back(std::async(std::launch::async, [o, &closed] {
      result r{-1, 0, {2, 9, 0x11, 0}};
      const long double start = clock_ms();
      r.code = test::call_operation(o, closed.port(), &r.record);
      r.elapsed_ms = static_cast<double>(clock_ms() - start);
      return r;
    }));
  }
  for (std::size_t i = 0; i < running.size(); ++i) {
    SCOPED_TRACE(test::op_name(every_op[i]));
    const result r = running[i].get();
    EXPECT_EQ(r.code, RC_NOT_CONNECTED);
    EXPECT_GE(r.elapsed_ms, 450.0);
    EXPECT_LT(r.elapsed_ms, 2000.0);
    EXPECT_EQ(r.record.baud_index, 9);  // untouched
    EXPECT_EQ(r.record.line_format, 0x11);
  }
}

// Null arguments are refused before any connection is tried, so the port
// given does not matter.
TEST(DevconfigArguments, NullHostOrRecordIsAnInvalidHandle) {
  const ip_settings s = test::example_settings();
  serial_settings rec{};
  const char16_t* host = u"127.0.0.1";
  const std::function<int(const char16_t*, bool)> calls[] = {
      [&](const char16_t* h, bool with) { return ozu_set_ip(h, 1, with ? &s : nullptr); },
      [&](const char16_t* h, bool with) { return ozu_read_baud(h, 1, with ? &rec : nullptr); },
      [&](const char16_t* h, bool with) { return mota7_set_ip(h, 1, with ? &s : nullptr); },
      [&](const char16_t* h, bool with) { return plx4_set_ip(h, 1, with ? &s : nullptr); },
      [&](const char16_t* h, bool with) { return mota7_get_baud(h, 1, with ? &rec : nullptr); },
      [&](const char16_t* h, bool with) { return mota7_set_baud(h, 1, with ? &rec : nullptr); },
  };
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE(i);
    const long double start = clock_ms();
    EXPECT_EQ(calls[i](nullptr, true), RC_INVALID_HANDLE);
    EXPECT_EQ(calls[i](host, false), RC_INVALID_HANDLE);
    EXPECT_EQ(calls[i](nullptr, false), RC_INVALID_HANDLE);
    EXPECT_LT(clock_ms() - start, 100.0L);  // no connect was tried
  }
}

}  // namespace
}  // namespace volm
