#include "app/error_text.h"

#include <gtest/gtest.h>

#include "app/ping_messages.h"
#include "common/result_code_texts.h"

namespace volm {
namespace {

TEST(ErrorText, EveryCodeWithAText) {
  for (const code_case& c : RESULT_CODE_TEXTS) EXPECT_EQ(error_text(c.code), c.english) << c.code;
}

TEST(ErrorText, FailureSentenceWithCode) {
  const std::u16string sentence = u"Configuration of serial settings failed!";
  EXPECT_EQ(failure_with_code(sentence, 1460), sentence + u" Timeout.");
  EXPECT_EQ(failure_with_code(sentence, 0), sentence);
  EXPECT_EQ(failure_with_code(sentence, 1), sentence);
}

TEST(PingMessages, TextsCaptionsAndIcons) {
  const shell_message ok = ping_result_message(true);
  EXPECT_EQ(ok.text, u"Ping was succesful.");
  EXPECT_EQ(ok.caption, u"Message");
  EXPECT_EQ(ok.icon, box_icon::none);
  const shell_message failed = ping_result_message(false);
  EXPECT_EQ(failed.text, u"Ping failed! IP address is not valid or device is disconnected.");
  EXPECT_EQ(failed.caption, u"Error");
  EXPECT_EQ(failed.icon, box_icon::error);
}

TEST(PingMessages, TextThatIsNoAddressFailsWithoutSending) {
  // Pings 0.0.0.0, which never answers and is not sent at all.
  EXPECT_FALSE(ping_unit(u"not an address"));
  EXPECT_FALSE(ping_unit(u"192.168.1.256"));
}

}  // namespace
}  // namespace volm
