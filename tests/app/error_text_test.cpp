#include "app/error_text.h"

#include <gtest/gtest.h>

#include "app/ping_messages.h"

namespace volm {
namespace {

TEST(ErrorText, FailureSentenceWithCode) {
  const std::u16string sentence = u"Configuration of serial settings failed!";
  EXPECT_EQ(failure_with_code(sentence, 1460), sentence + u" Timeout.");
  EXPECT_EQ(failure_with_code(sentence, 0), sentence);
  EXPECT_EQ(failure_with_code(sentence, 1), sentence);
}

TEST(PingMessages, TextThatIsNoAddressFailsWithoutSending) {
  // Pings 0.0.0.0, which never answers and is not sent at all.
  EXPECT_FALSE(ping_unit(u"not an address"));
  EXPECT_FALSE(ping_unit(u"192.168.1.256"));
}

}  // namespace
}  // namespace volm
