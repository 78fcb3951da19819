/*
 * Tests the assign-IP dialog's logic without any window. The field rules are checked in a fixed
 * order, and the first one broken decides the result. confirm_assign_ip takes a question callback
 * and a subnet-test callback; dialog_fixture supplies both and records every call. The subnet test
 * and the question come only after the fields pass, and the request is written only on success.
 * The remaining tests cover loading a form from a request or a record, which controls are enabled,
 * and filling the mask from the address class.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/assign_ip_dialog.h"
#include "app/ip_rules.h"

namespace volm {
namespace {

// A confirmed-looking form with fixed values; cases change one field.
assign_ip_form fixed_form(const char* address, const char* mask, const char* gateway) {
  assign_ip_form form;
  form.automatic = false;
  form.address = address;
  form.mask = mask;
  form.gateway = gateway;
  // A valid, non-zero MAC, so rows that switch on by_mac pass the MAC rule unless they replace
  // this text.
  form.mac_text = "001122334455";
  return form;
}

// Records the questions asked and answers them as told; also records the
// subnet tests made.
struct dialog_fixture : ::testing::Test {
  // Each question is appended in call order and answered with answer_ok, so one flag answers every
  // question asked in a test.
  std::vector<shell_message> questions;
  bool answer_ok = true;
  // Whatever the subnet callback returns; QuestionOnlyWhenTheTestAnswersExactlyOne shows that only
  // 1 leads to a question.
  int subnet_answer = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> subnet_queries;

  ask_question ask() {
    // The lambda captures this, so it is valid only while the fixture lives; confirm uses it only
    // during its own call.
    return [this](const shell_message& q) {
      questions.push_back(q);
      return answer_ok;
    };
  }
  subnet_test subnet() {
    return [this](std::uint32_t addr, std::uint32_t mask) {
      subnet_queries.emplace_back(addr, mask);
      return subnet_answer;
    };
  }
  // Fresh callbacks are made on each call, but the recorded vectors persist, so calls within one
  // test accumulate unless they are cleared.
  assign_ip_check confirm(const assign_ip_form& form, assign_ip_request* req) {
    return confirm_assign_ip(form, req, ask(), subnet());
  }
};

// Each broken rule shows its own message (their wording: shell_texts_test).
TEST(AssignIpDialog, CheckMessagesAreTheRulesOwn) {
  // Only the text is compared; the message factories are called here just to obtain the expected
  // wording.
  const std::pair<assign_ip_check, shell_message (*)()> cases[] = {
      {assign_ip_check::invalid_address, invalid_address_message},
      {assign_ip_check::invalid_mask, invalid_mask_message},
      {assign_ip_check::invalid_gateway, invalid_gateway_message},
      {assign_ip_check::invalid_mac, invalid_mac_message},
  };
  for (const auto& [check, make] : cases) {
    auto m = assign_ip_check_message(check);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->text, make().text);
  }
  // ok and declined carry no message: declined means the question was cancelled, and the dialog
  // stays open silently.
  EXPECT_FALSE(assign_ip_check_message(assign_ip_check::ok).has_value());
  EXPECT_FALSE(assign_ip_check_message(assign_ip_check::declined).has_value());
}

TEST(AssignIpDialog, RulesInOrderFirstFailureDecides) {
  struct rule_case {
    const char* address;
    const char* mask;
    const char* gateway;
    const char* mac;  // null: not by MAC
    assign_ip_check expected;
  };
  const rule_case cases[] = {
      {"192.168.1.5", "255.255.255.0", "0.0.0.0", nullptr, assign_ip_check::ok},
      {"223.1.1.1", "255.255.255.0", "223.1.1.254", nullptr, assign_ip_check::ok},
      {"127.0.0.1", "255.0.0.0", "0.0.0.0", nullptr, assign_ip_check::invalid_address},
      {"0.1.2.3", "255.0.0.0", "0.0.0.0", nullptr, assign_ip_check::invalid_address},
      {"224.0.0.1", "255.255.255.0", "0.0.0.0", nullptr, assign_ip_check::invalid_address},
      {"10.0.0.0", "255.0.0.0", "0.0.0.0", nullptr, assign_ip_check::invalid_address},
      {"10.0.0.255", "255.0.0.0", "0.0.0.0", nullptr, assign_ip_check::invalid_address},
      {"10.1.2.3", "255.255.252.0", "0.0.0.0", nullptr, assign_ip_check::ok},
      {"172.16.1.1", "255.0.0.0", "0.0.0.0", nullptr, assign_ip_check::invalid_mask},
      {"192.168.1.5", "255.255.255.255", "0.0.0.0", nullptr, assign_ip_check::invalid_mask},
      {"192.168.1.5", "255.255.0.255", "0.0.0.0", nullptr, assign_ip_check::invalid_mask},
      {"192.168.1.5", "255.255.255.0", "192.168.1.255", nullptr, assign_ip_check::invalid_gateway},
      // Order: a bad address hides a bad mask, a bad mask a bad gateway, ...
      {"127.0.0.1", "255.255.255.255", "1.1.1.255", "0", assign_ip_check::invalid_address},
      {"192.168.1.5", "255.0.0.0", "1.1.1.255", "0", assign_ip_check::invalid_mask},
      {"192.168.1.5", "255.255.255.0", "1.1.1.255", "0", assign_ip_check::invalid_gateway},
      {"192.168.1.5", "255.255.255.0", "0.0.0.0", "000000000000", assign_ip_check::invalid_mac},
      {"192.168.1.5", "255.255.255.0", "0.0.0.0", "0011223344", assign_ip_check::invalid_mac},
      {"192.168.1.5", "255.255.255.0", "0.0.0.0", "00-11-22-33-44-55", assign_ip_check::ok},
      // Typed garbage fails the rule of its own field.
      {"192.168.1", "255.255.255.0", "0.0.0.0", nullptr, assign_ip_check::invalid_address},
      {"hello", "255.255.255.0", "0.0.0.0", nullptr, assign_ip_check::invalid_address},
      {"192.168.1.5", "255.255.255.0/24", "0.0.0.0", nullptr, assign_ip_check::invalid_mask},
      {"192.168.1.5", "255.255.255.0", "gw", nullptr, assign_ip_check::invalid_gateway},
      {"192.168.1.5", "255.255.255.0", "1.2.3.4.5", nullptr, assign_ip_check::invalid_gateway},
      // Blank controls read as 0.0.0.0: a blank gateway is no gateway.
      {"", "255.255.255.0", "0.0.0.0", nullptr, assign_ip_check::invalid_address},
      {"192.168.1.5", "", "0.0.0.0", nullptr, assign_ip_check::invalid_mask},
      {"192.168.1.5", "255.255.255.0", "", nullptr, assign_ip_check::ok},
  };
  for (const rule_case& c : cases) {
    assign_ip_form form = fixed_form(c.address, c.mask, c.gateway);
    // The MAC rule is applied only when a row gives a MAC; otherwise the valid text from
    // fixed_form stays.
    form.by_mac = c.mac != nullptr;
    if (c.mac) form.mac_text = c.mac;
    // All four inputs are streamed so that a failing row can be identified among the table's many
    // rows.
    EXPECT_EQ(check_assign_ip_fields(form), c.expected)
        << c.address << " / " << c.mask << " / " << c.gateway << " / " << (c.mac ? c.mac : "-");
  }
}

TEST(AssignIpDialog, MacIsCheckedOnlyByMac) {
  assign_ip_form form = fixed_form("192.168.1.5", "255.255.255.0", "0.0.0.0");
  form.mac_text = "000000000000";
  form.by_mac = false;
  EXPECT_EQ(check_assign_ip_fields(form), assign_ip_check::ok);
  form.by_mac = true;
  EXPECT_EQ(check_assign_ip_fields(form), assign_ip_check::invalid_mac);
}

TEST_F(dialog_fixture, AutomaticStillChecksTheFieldsAndAsksNothing) {
  assign_ip_form form = fixed_form("127.0.0.1", "255.0.0.0", "0.0.0.0");
  form.automatic = true;
  subnet_answer = 1;
  assign_ip_request req;
  EXPECT_EQ(confirm(form, &req), assign_ip_check::invalid_address);

  form.address = "10.0.0.7";
  EXPECT_EQ(confirm(form, &req), assign_ip_check::ok);
  // Although subnet_answer is 1, automatic mode skips both the subnet test and the question.
  EXPECT_TRUE(questions.empty());
  EXPECT_TRUE(subnet_queries.empty());
  EXPECT_TRUE(req.automatic);
  EXPECT_EQ(req.address, "10.0.0.7");
}

TEST_F(dialog_fixture, FailedRuleLeavesTheRequestAlone) {
  assign_ip_request req;
  req.address = "1.1.1.1";
  assign_ip_form form = fixed_form("10.0.0.7", "255.0.0.0", "10.0.0.255");
  EXPECT_EQ(confirm(form, &req), assign_ip_check::invalid_gateway);
  EXPECT_EQ(req.address, "1.1.1.1");
  EXPECT_TRUE(questions.empty());
}

TEST_F(dialog_fixture, OffSubnetAddressAsksAndOkStores) {
  subnet_answer = 1;
  answer_ok = true;
  assign_ip_request req;
  assign_ip_form form = fixed_form("10.0.0.7", "255.0.0.0", "10.0.0.1");
  EXPECT_EQ(confirm(form, &req), assign_ip_check::ok);
  ASSERT_EQ(questions.size(), 1u);
  // The question names the address typed (its wording: shell_texts_test).
  EXPECT_EQ(questions[0].text, not_on_local_subnet_question("10.0.0.7").text);
  // The question offers OK and Cancel with the second button as default, so pressing Enter
  // cancels.
  EXPECT_EQ(questions[0].default_button, box_default::second);
  EXPECT_EQ(questions[0].buttons, box_buttons::ok_cancel);
  ASSERT_EQ(subnet_queries.size(), 1u);
  EXPECT_EQ(octets_from_network(subnet_queries[0].first), (ipv4_octets{10, 0, 0, 7}));
  EXPECT_EQ(octets_from_network(subnet_queries[0].second), (ipv4_octets{255, 0, 0, 0}));
  EXPECT_EQ(req.address, "10.0.0.7");
}

TEST_F(dialog_fixture, CancelledQuestionKeepsTheDialogWithoutMessage) {
  subnet_answer = 1;
  answer_ok = false;
  assign_ip_request req;
  req.address = "1.1.1.1";
  // Cancelling gives declined, and the request keeps its prior address.
  assign_ip_form form = fixed_form("10.0.0.7", "255.0.0.0", "0.0.0.0");
  EXPECT_EQ(confirm(form, &req), assign_ip_check::declined);
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_EQ(req.address, "1.1.1.1");
}

TEST_F(dialog_fixture, QuestionOnlyWhenTheTestAnswersExactlyOne) {
  // Pairs of subnet answer and expected question count. 0, 10050 and -1 all continue without
  // asking, and every case still returns ok.
  const std::pair<int, size_t> cases[] = {{0, 0u}, {1, 1u}, {10050, 0u}, {-1, 0u}};
  for (const auto& [answer, asked] : cases) {
    questions.clear();
    subnet_answer = answer;
    assign_ip_request req;
    EXPECT_EQ(confirm(fixed_form("10.0.0.7", "255.0.0.0", "0.0.0.0"), &req), assign_ip_check::ok);
    EXPECT_EQ(questions.size(), asked) << answer;
  }
}

TEST_F(dialog_fixture, StoreNormalisesAndReplacesOnlyTheMacHead) {
  assign_ip_request req;
  req.mac = {1, 2, 3, 4, 5, 6, 0xA7, 0xB8};
  assign_ip_form form = fixed_form("010.000.000.007", "255.000.0.0", "");
  form.automatic = false;
  form.by_mac = true;
  // Six colon-separated bytes replace only the first six of the eight in req.mac; the trailing
  // 0xA7 0xB8 must survive.
  form.mac_text = "de:ad:be:ef:00:01";
  EXPECT_EQ(confirm(form, &req), assign_ip_check::ok);
  EXPECT_FALSE(req.automatic);
  EXPECT_EQ(req.address, "10.0.0.7");
  EXPECT_EQ(req.mask, "255.0.0.0");
  EXPECT_EQ(req.gateway, "0.0.0.0");
  EXPECT_EQ(req.mac, (std::array<std::uint8_t, 8>{0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01, 0xA7, 0xB8}));
}

TEST_F(dialog_fixture, MacNotTouchedWhenNotByMac) {
  assign_ip_request req;
  req.mac = {1, 2, 3, 4, 5, 6, 7, 8};
  // fixed_form does not set by_mac, so this form is not by MAC and the new MAC text must be
  // ignored.
  assign_ip_form form = fixed_form("10.0.0.7", "255.0.0.0", "0.0.0.0");
  form.mac_text = "de:ad:be:ef:00:01";
  EXPECT_EQ(confirm(form, &req), assign_ip_check::ok);
  EXPECT_EQ(req.mac, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(AssignIpDialog, LoadFromRequest) {
  assign_ip_request req;
  req.automatic = false;
  req.address = "192.168.1.5";
  // Loading turns this mask and the unparsable gateway into blank fields instead of showing them.
  req.mask = "255.255.255.255";  // the old conversion's error value: blank
  req.gateway = "junk";
  req.mac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x77, 0x88};
  req.by_mac = false;
  assign_ip_form form = assign_ip_form_load(req);
  EXPECT_FALSE(form.automatic);
  EXPECT_EQ(form.address, "192.168.1.5");
  EXPECT_EQ(form.mask, "");
  EXPECT_EQ(form.gateway, "");
  // Only the first six bytes are shown, as twelve upper-case hex digits without separators; 0x77
  // 0x88 do not appear.
  EXPECT_EQ(form.mac_text, "001A2B3C4D5E");
  // A fixed address enables the address fields; by_mac false disables the MAC field.
  EXPECT_TRUE(fixed_fields_enabled(form));
  EXPECT_FALSE(mac_field_enabled(form));
  EXPECT_LE(form.mac_text.size(), MAC_EDIT_LIMIT);
}

TEST(AssignIpDialog, ByMacTemplateStartsAutomaticAndNeedsARealMac) {
  device_record rec = assign_by_mac_template_record();
  assign_ip_form form = assign_ip_form_load(assign_ip_request_from_record(rec, true));
  EXPECT_TRUE(form.automatic);
  EXPECT_FALSE(fixed_fields_enabled(form));
  EXPECT_TRUE(mac_field_enabled(form));
  EXPECT_EQ(form.address, "192.168.91.60");
  EXPECT_EQ(form.mask, "255.255.255.0");
  EXPECT_EQ(form.gateway, "0.0.0.0");
  EXPECT_EQ(form.mac_text, "000000000000");
  EXPECT_EQ(check_assign_ip_fields(form), assign_ip_check::invalid_mac);
  form.mac_text = "00-11-22-33-44-55";
  EXPECT_EQ(check_assign_ip_fields(form), assign_ip_check::ok);
}

TEST(AssignIpDialog, MaskFillOnLeavingTheAddress) {
  struct fill_case {
    const char* address;
    const char* mask_before;
    const char* mask_after;
  };
  const fill_case cases[] = {
      {"150.1.2.3", "", "255.255.0.0"},
      {"10.1.2.3", "", "255.0.0.0"},
      {"200.1.2.3", "", "255.255.255.0"},
      {"127.0.0.1", "", ""},
      {"230.1.2.3", "", ""},
      {"", "", ""},  // blank address is 0.0.0.0: no class
      {"garbage", "", ""},
      {"150.1.2.3", "0.0.0.0", "0.0.0.0"},  // a mask that holds anything stays
      {"150.1.2.3", "255.255.255.0", "255.255.255.0"},
  };
  for (const fill_case& c : cases) {
    assign_ip_form form = fixed_form(c.address, c.mask_before, "0.0.0.0");
    // Only the mask may change; the expected value is compared per row, with the inputs streamed
    // on failure.
    fill_mask_by_class(form);
    EXPECT_EQ(form.mask, c.mask_after) << c.address << " / '" << c.mask_before << "'";
  }
}

}  // namespace
}  // namespace volm
