#include "app/error_text.h"

#include <gtest/gtest.h>

#include "app/ping_messages.h"

namespace volm {
namespace {

TEST(ErrorText, EveryCodeWithAText) {
  const std::pair<int, const char16_t*> table[] = {{2, u"Connection failed."},
                                                   {5, u"Access denied."},
                                                   {6, u"Invalid handle."},
                                                   {13, u"Invalid data."},
                                                   {14, u"Out of memory."},
                                                   {29, u"Write failed."},
                                                   {87, u"Invalid parameter."},
                                                   {110, u"Connection failed."},
                                                   {111, u"Buffer overflow."},
                                                   {124, u"Invalid mode."},
                                                   {170, u"Device is in use or busy."},
                                                   {206, u"Invalid range."},
                                                   {997, u"Operation pending."},
                                                   {1006, u"Connection failed."},
                                                   {1460, u"Timeout."},
                                                   {4317, u"Operation failed."},
                                                   {0, u""},
                                                   {1, u""},
                                                   {1229, u""},
                                                   {-1, u""}};
  for (const auto& [code, text] : table) EXPECT_EQ(error_text(code), text) << code;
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
