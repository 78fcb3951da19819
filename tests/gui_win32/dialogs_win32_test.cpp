// The Windows program's dialogs from their real templates, driven by window
// messages: load, type into the controls, press OK, read the result.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "gui_win32/assign_ip_box.h"
#include "gui_win32/info_box.h"
#include "gui_win32/message_box.h"
#include "gui_win32/number_edit.h"
#include "gui_win32/resource_ids.h"
#include "gui_win32/serial_box.h"
#include "gui_win32/wide_text.h"
#include "gui_win32/win32_ui_port.h"

namespace volm {
namespace {

class Win32Dialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The common controls are registered once for the whole suite. ICC_INTERNET_CLASSES covers the
    // IP address controls that the assign-IP template uses.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_INTERNET_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
  }
  void TearDown() override {
    // A dialog left open by a failed assertion is destroyed here. Tests that destroy the dialog
    // themselves set dialog_ back to null first.
    if (dialog_) DestroyWindow(dialog_);
  }

  // Opens the template modeless; the dialog's messages are recorded and
  // answered with the next of answers_ (ok when none is left).
  void open(int template_id, DLGPROC proc, dialog_state& state) {
    // Every message the dialog would show is recorded in shown_ instead of being displayed.
    // answers_ is consumed from the front, so a test can script a sequence such as cancel first,
    // then ok.
    state.present = [this](HWND, const shell_message& m) {
      shown_.push_back(m.text);
      if (answers_.empty()) return box_answer::ok;
      const box_answer a = answers_.front();
      answers_.erase(answers_.begin());
      return a;
    };
    // The dialog is opened without an owner and stays modeless. The test drives it by sending
    // messages and reads state.ended, instead of waiting in a modal loop.
    dialog_ = open_dialog_template(nullptr, template_id, proc, state);
    ASSERT_NE(dialog_, nullptr);
  }
  // wParam carries the control id and the notification code, and lParam the control's handle, as a
  // real click or notification sends them. The code defaults to a button click.
  void press(int id, int code = BN_CLICKED) {
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, code),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog_, id)));
  }
  // Address controls are read and written as dotted text, so each test can compare plain strings.
  std::string address(int id) const { return address_control_text(GetDlgItem(dialog_, id)); }
  void set_address(int id, const std::string& text) {
    set_address_control_text(GetDlgItem(dialog_, id), text);
  }
  bool enabled(int id) const { return IsWindowEnabled(GetDlgItem(dialog_, id)) != FALSE; }
  std::u16string text(int id) const { return item_text(dialog_, id); }

  HWND dialog_ = nullptr;
  std::vector<std::u16string> shown_;
  std::vector<box_answer> answers_;
};

assign_ip_request fixed_request() {
  assign_ip_request r;
  r.automatic = false;
  r.address = "10.0.0.7";
  r.mask = "255.0.0.0";
  r.gateway = "0.0.0.0";
  // Eight bytes; only the first six appear in the MAC field, as the load test shows.
  r.mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x01, 0xAA, 0xBB};
  return r;
}

// Passed to the dialog as its subnet check. on_subnet returns 0 and OK asks nothing. off_subnet
// returns 1 and OK asks before accepting, as the tests below show.
int on_subnet(std::uint32_t, std::uint32_t) { return 0; }
int off_subnet(std::uint32_t, std::uint32_t) { return 1; }

TEST_F(Win32Dialogs, AssignIpLoadsTheRequestAndOkStoresTheTypedAddress) {
  assign_ip_request request = fixed_request();
  assign_ip_box_state state(request, on_subnet);
  open(IDD_ASSIGN_IP, assign_ip_box_proc, state);
  // With a fixed request the Fixed button is checked. The MAC field is disabled because by_mac is
  // false.
  EXPECT_EQ(IsDlgButtonChecked(dialog_, IDC_FIXED), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, IDC_AUTOMATIC), BST_UNCHECKED);
  EXPECT_EQ(address(IDC_ADDRESS), "10.0.0.7");
  EXPECT_EQ(address(IDC_MASK), "255.0.0.0");
  EXPECT_EQ(address(IDC_GATEWAY), "0.0.0.0");
  // The MAC shows as twelve upper-case hex digits without separators, taken from the first six
  // bytes.
  EXPECT_EQ(text(IDC_MAC), u"001A2B3C4D01");
  EXPECT_FALSE(enabled(IDC_MAC));

  set_address(IDC_ADDRESS, "192.168.1.20");
  set_address(IDC_MASK, "255.255.255.0");
  set_address(IDC_GATEWAY, "192.168.1.1");
  press(IDOK);
  // No message means every field passed and, with on_subnet, no same-subnet question was asked.
  // Result 1 means OK ended the dialog.
  EXPECT_TRUE(shown_.empty());
  ASSERT_TRUE(state.ended);
  EXPECT_EQ(state.result, 1);
  EXPECT_FALSE(request.automatic);
  EXPECT_EQ(request.address, "192.168.1.20");
  EXPECT_EQ(request.mask, "255.255.255.0");
  EXPECT_EQ(request.gateway, "192.168.1.1");
}

TEST_F(Win32Dialogs, AssignIpTypedIntoTheAddressFieldsByKeys) {
  assign_ip_request request = fixed_request();
  assign_ip_box_state state(request, on_subnet);
  open(IDD_ASSIGN_IP, assign_ip_box_proc, state);
  // The control is cleared first, so the typed characters alone decide the result.
  SendMessageW(GetDlgItem(dialog_, IDC_ADDRESS), IPM_CLEARADDRESS, 0, 0);
  // Its four fields, left to right, each typed into by characters.
  HWND control = GetDlgItem(dialog_, IDC_ADDRESS);
  // The control's four parts are child Edit windows. FindWindowExW walks them in z-order, which
  // need not match their order on screen, so they are sorted by their left edge.
  std::vector<HWND> fields;
  for (HWND f = FindWindowExW(control, nullptr, L"Edit", nullptr); f;
       f = FindWindowExW(control, f, L"Edit", nullptr)) {
    fields.push_back(f);
  }
  ASSERT_EQ(fields.size(), 4u);
  std::sort(fields.begin(), fields.end(), [](HWND a, HWND b) {
    RECT ra{}, rb{};
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    return ra.left < rb.left;
  });
  const wchar_t* keys[] = {L"1x", L"2", L"3", L"4"};  // a letter is no digit
  for (std::size_t i = 0; i < 4; ++i) {
    for (const wchar_t* k = keys[i]; *k; ++k) SendMessageW(fields[i], WM_CHAR, *k, 0);
  }
  EXPECT_EQ(address(IDC_ADDRESS), "1.2.3.4");
}

struct refused_case {
  const char* address;
  const char* mask;
  const char* gateway;
  const char16_t* message;
};

TEST_F(Win32Dialogs, AssignIpRefusesBadValuesWithTheFieldsMessageAndStaysOpen) {
  // Each row holds one refused combination and the single message it must produce. The request
  // keeps its loaded address, showing that nothing is stored on a refusal.
  const refused_case cases[] = {
      {"127.0.0.1", "255.0.0.0", "0.0.0.0", u"Invalid IP address."},
      {"10.0.0.255", "255.255.255.0", "0.0.0.0", u"Invalid IP address."},
      {"", "255.255.255.0", "0.0.0.0", u"Invalid IP address."},
      {"172.16.1.1", "255.0.0.0", "0.0.0.0", u"Invalid subnet mask."},
      {"192.168.1.5", "255.255.255.255", "0.0.0.0", u"Invalid subnet mask."},
      {"192.168.1.5", "255.255.255.0", "192.168.1.255", u"Invalid Gateway address."},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.address);
    assign_ip_request request = fixed_request();
    assign_ip_box_state state(request, on_subnet);
    // Every case opens a fresh dialog on a fresh request, so one refusal cannot change the next
    // case's starting values. shown_ is cleared so that only this case's messages count.
    open(IDD_ASSIGN_IP, assign_ip_box_proc, state);
    shown_.clear();
    set_address(IDC_ADDRESS, c.address);
    set_address(IDC_MASK, c.mask);
    set_address(IDC_GATEWAY, c.gateway);
    press(IDOK);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], c.message);
    EXPECT_FALSE(state.ended);
    EXPECT_EQ(request.address, "10.0.0.7");
    // The dialog is destroyed and the handle reset, so the next open starts clean and TearDown
    // does not destroy it a second time.
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
}

TEST_F(Win32Dialogs, AssignIpAutomaticDisablesTheFixedFieldsButStillChecksThem) {
  assign_ip_request request = fixed_request();
  assign_ip_box_state state(request, off_subnet);
  open(IDD_ASSIGN_IP, assign_ip_box_proc, state);
  // The labels, as well as the three address controls, are expected to follow the Automatic/Fixed
  // choice.
  const int fixed_ids[] = {IDC_ADDRESS_LABEL, IDC_ADDRESS, IDC_MASK_LABEL,
                           IDC_MASK,          IDC_GATEWAY_LABEL, IDC_GATEWAY};
  for (int id : fixed_ids) EXPECT_TRUE(enabled(id)) << id;
  // CheckRadioButton only changes the check marks. The press that follows sends the click
  // notification the dialog reacts to.
  CheckRadioButton(dialog_, IDC_AUTOMATIC, IDC_FIXED, IDC_AUTOMATIC);
  press(IDC_AUTOMATIC);
  for (int id : fixed_ids) EXPECT_FALSE(enabled(id)) << id;

  // The disabled address field is still validated at OK, so a bad address is refused even in
  // automatic mode.
  set_address(IDC_ADDRESS, "224.0.0.1");
  press(IDOK);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0], u"Invalid IP address.");
  EXPECT_FALSE(state.ended);

  // Automatic: no same-subnet question even off every local subnet.
  shown_.clear();
  // With a valid address the dialog ends without the subnet question, even though off_subnet
  // reports every address as off the local subnets.
  set_address(IDC_ADDRESS, "10.0.0.8");
  press(IDOK);
  EXPECT_TRUE(shown_.empty());
  ASSERT_TRUE(state.ended);
  EXPECT_TRUE(request.automatic);

  // Switching back to Fixed enables all six controls again.
  CheckRadioButton(dialog_, IDC_AUTOMATIC, IDC_FIXED, IDC_FIXED);
  press(IDC_FIXED);
  for (int id : fixed_ids) EXPECT_TRUE(enabled(id)) << id;
}

TEST_F(Win32Dialogs, AssignIpAsksBeforeAnAddressOffTheLocalSubnets) {
  assign_ip_request request = fixed_request();
  assign_ip_box_state state(request, off_subnet);
  open(IDD_ASSIGN_IP, assign_ip_box_proc, state);
  // The first question is answered with cancel, which keeps the dialog open. The second press gets
  // the default ok answer and ends the dialog, so shown_ then holds two messages.
  answers_ = {box_answer::cancel};
  press(IDOK);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_NE(shown_[0].find(u"not on the same subnet"), std::u16string::npos);
  EXPECT_FALSE(state.ended);

  press(IDOK);  // answered OK this time
  ASSERT_EQ(shown_.size(), 2u);
  ASSERT_TRUE(state.ended);
  EXPECT_EQ(state.result, 1);
}

TEST_F(Win32Dialogs, AssignIpByMacNeedsARealMacAndStoresIt) {
  assign_ip_request request = fixed_request();
  request.by_mac = true;
  // A zero MAC loads as twelve zeros and is refused at OK when the request goes by MAC. The field
  // is enabled only in this mode.
  request.mac = {};
  assign_ip_box_state state(request, on_subnet);
  open(IDD_ASSIGN_IP, assign_ip_box_proc, state);
  EXPECT_TRUE(enabled(IDC_MAC));
  EXPECT_EQ(text(IDC_MAC), u"000000000000");
  press(IDOK);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0], u"Invalid MAC address.");
  EXPECT_FALSE(state.ended);

  // The field takes at most 20 characters.
  SetDlgItemTextW(dialog_, IDC_MAC, L"");
  // EM_REPLACESEL inserts text as typing would, so the field's length limit applies and 23
  // characters are cut to MAC_EDIT_LIMIT.
  SendDlgItemMessageW(dialog_, IDC_MAC, EM_REPLACESEL, FALSE,
                      reinterpret_cast<LPARAM>(L"00-11-22-33-44-55-66-77"));
  EXPECT_EQ(text(IDC_MAC).size(), MAC_EDIT_LIMIT);
  // Colon separators are accepted. The six parsed bytes fill the start of the eight-byte array,
  // and the last two stay zero.
  SetDlgItemTextW(dialog_, IDC_MAC, L"00:11:22:33:44:55");
  press(IDOK);
  ASSERT_TRUE(state.ended);
  const std::array<std::uint8_t, REQUEST_MAC_BYTES> expected = {0x00, 0x11, 0x22, 0x33,
                                                                0x44, 0x55, 0x00, 0x00};
  EXPECT_EQ(request.mac, expected);
}

TEST_F(Win32Dialogs, LeavingTheAddressFillsOnlyABlankMaskByClass) {
  assign_ip_request request = fixed_request();
  assign_ip_box_state state(request, on_subnet);
  open(IDD_ASSIGN_IP, assign_ip_box_proc, state);
  SendMessageW(GetDlgItem(dialog_, IDC_MASK), IPM_CLEARADDRESS, 0, 0);
  set_address(IDC_ADDRESS, "150.1.2.3");
  press(IDC_ADDRESS, EN_KILLFOCUS);
  EXPECT_EQ(address(IDC_MASK), "255.255.0.0");

  set_address(IDC_MASK, "0.0.0.0");
  set_address(IDC_ADDRESS, "10.1.2.3");
  press(IDC_ADDRESS, EN_KILLFOCUS);
  EXPECT_EQ(address(IDC_MASK), "0.0.0.0");
}

TEST_F(Win32Dialogs, AssignIpCancelLeavesTheRequest) {
  assign_ip_request request = fixed_request();
  assign_ip_box_state state(request, on_subnet);
  open(IDD_ASSIGN_IP, assign_ip_box_proc, state);
  set_address(IDC_ADDRESS, "192.168.1.20");
  // Cancel ends the dialog with result 0 and writes none of the typed values back.
  press(IDCANCEL);
  ASSERT_TRUE(state.ended);
  EXPECT_EQ(state.result, 0);
  EXPECT_EQ(request.address, "10.0.0.7");
}

std::vector<std::u16string> list_entries(HWND dialog, int id) {
  std::vector<std::u16string> out;
  // CB_GETCOUNT gives the number of entries. Each entry is read into a 64-character buffer.
  const auto count = static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t buffer[64] = {};
    SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(i),
                        reinterpret_cast<LPARAM>(buffer));
    out.push_back(from_wide(buffer));
  }
  return out;
}

int selection(HWND dialog, int id) {
  // CB_GETCURSEL returns -1 when nothing is selected.
  return static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
}

TEST_F(Win32Dialogs, SerialOffersTheMota7RangeWithTheFormatFixed) {
  // Stored baud index 2 shows as the four-entry list with its second entry selected, so the stored
  // index and the list position differ. Data bits, parity and stop bits are disabled and show
  // their first entries, whatever the record holds.
  serial_settings record{2, 8, 0x16, 0};  // 230400, 7 bits, odd, 2 stop bits
  serial_box_state state(record);
  open(IDD_SERIAL, serial_box_proc, state);
  const std::vector<std::u16string> rates = {u"115200", u"230400", u"460800", u"921600"};
  EXPECT_EQ(list_entries(dialog_, IDC_BAUD), rates);
  EXPECT_EQ(selection(dialog_, IDC_BAUD), 1);
  for (int id : {IDC_DATA_BITS, IDC_PARITY, IDC_STOP_BITS}) {
    EXPECT_FALSE(enabled(id)) << id;
    EXPECT_EQ(selection(dialog_, id), 0) << id;
  }
  EXPECT_TRUE(enabled(IDC_BAUD));
  // Choosing the fourth entry, 921600, stores baud index 10. The line format becomes 0 in place of
  // 0x16.
  SendDlgItemMessageW(dialog_, IDC_BAUD, CB_SETCURSEL, 3, 0);
  press(IDOK);
  ASSERT_TRUE(state.ended);
  EXPECT_EQ(record.marker, 0);
  EXPECT_EQ(record.baud_index, 10);
  EXPECT_EQ(record.line_format, 0);
}

TEST_F(Win32Dialogs, SerialRefusesSevenBitsWithoutParity) {
  // With marker 0 all eleven rates are offered, and stored index 3 is also the list position.
  serial_settings record{0, 3, 0, 0};
  serial_box_state state(record);
  open(IDD_SERIAL, serial_box_proc, state);
  EXPECT_EQ(list_entries(dialog_, IDC_BAUD).size(), 11u);
  EXPECT_EQ(selection(dialog_, IDC_BAUD), 3);
  EXPECT_EQ(list_entries(dialog_, IDC_PARITY),
            (std::vector<std::u16string>{u"None", u"Even", u"Odd"}));
  // The second data-bits entry, which the message names as 7 bits, is refused together with no
  // parity. The record stays unchanged.
  SendDlgItemMessageW(dialog_, IDC_DATA_BITS, CB_SETCURSEL, 1, 0);
  press(IDOK);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0], u"Combination of 7 databits and no parity is not allowed!");
  EXPECT_FALSE(state.ended);
  EXPECT_EQ(record.line_format, 0);

  // The second parity entry (Even) and the second stop-bit entry make the combination valid.
  // Together the three selections give line format 0x15.
  SendDlgItemMessageW(dialog_, IDC_PARITY, CB_SETCURSEL, 1, 0);
  SendDlgItemMessageW(dialog_, IDC_STOP_BITS, CB_SETCURSEL, 1, 0);
  press(IDOK);
  ASSERT_TRUE(state.ended);
  EXPECT_EQ(record.baud_index, 3);
  EXPECT_EQ(record.line_format, 0x10 | 0x01 | 0x04);
}

dev_info sample_block() {
  dev_info block{};
  // Name at 0, model at 16, OEM name at 20 and serial number at 36; every other byte of the block
  // stays zero.
  std::memcpy(block.bytes + 0, "PUMP-A", 6);
  std::memcpy(block.bytes + 16, "TW9", 3);
  std::memcpy(block.bytes + 20, "ACME", 4);
  std::memcpy(block.bytes + 36, "12345678", 8);  // full width, no zero
  // Bytes 44 and 45 hold the firmware number low byte first, shown as hex 637. Bytes 46 and 47
  // hold the year low byte first, 48 the month and 49 the day, shown as 05.03.2019.
  block.bytes[44] = 0x37;
  block.bytes[45] = 0x06;
  block.bytes[46] = 2019 & 0xFF;
  block.bytes[47] = 2019 >> 8;
  block.bytes[48] = 3;
  block.bytes[49] = 5;
  return block;
}

TEST_F(Win32Dialogs, InfoLoadsTheBlockAndStoresTheEdits) {
  dev_info block = sample_block();
  info_box_state state(block);
  open(IDD_INFO, info_box_proc, state);
  EXPECT_EQ(text(IDC_DEVICE_NAME), u"PUMP-A");
  EXPECT_EQ(text(IDC_MODEL), u"TW9");
  EXPECT_EQ(text(IDC_OEM_NAME), u"ACME");
  EXPECT_EQ(text(IDC_SERIAL_NUMBER), u"12345678");
  EXPECT_EQ(text(IDC_FIRMWARE), u"637");
  EXPECT_EQ(text(IDC_FIRMWARE_DATE), u"05.03.2019");
  EXPECT_EQ(text(IDC_SDATA), u"");

  // A date typed without leading zeros is accepted: 7.4.2021 stores day 7, month 4 and year 2021.
  SetDlgItemTextW(dialog_, IDC_FIRMWARE_DATE, L"7.4.2021");
  SetDlgItemTextW(dialog_, IDC_DEVICE_NAME, L"PUMP-B");
  press(IDOK);
  ASSERT_TRUE(state.ended);
  EXPECT_EQ(state.result, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.bytes), 6), "PUMP-B");
  // The new six-character name is followed by a zero byte. The eight-character serial number fills
  // its whole width without one and survives the round trip unchanged.
  EXPECT_EQ(block.bytes[6], 0);
  EXPECT_EQ(std::memcmp(block.bytes + 36, "12345678", 8), 0);
  EXPECT_EQ(block.bytes[44], 0x37);
  EXPECT_EQ(block.bytes[45], 0x06);
  EXPECT_EQ(block.bytes[46] | (block.bytes[47] << 8), 2021);
  EXPECT_EQ(block.bytes[48], 4);
  EXPECT_EQ(block.bytes[49], 7);
}

TEST_F(Win32Dialogs, InfoLimitsTheTextFields) {
  dev_info block{};
  info_box_state state(block);
  open(IDD_INFO, info_box_proc, state);
  const struct {
    int id;
    std::size_t limit;
  } limits[] = {{IDC_OEM_NAME, 16}, {IDC_DEVICE_NAME, 16}, {IDC_MODEL, 4},
                {IDC_SERIAL_NUMBER, 8}, {IDC_FIRMWARE_DATE, 16}, {IDC_SDATA, 12}};
  for (const auto& l : limits) {
    // EM_GETLIMITTEXT reports the maximum length each edit was given when the dialog loaded.
    EXPECT_EQ(static_cast<std::size_t>(SendDlgItemMessageW(dialog_, l.id, EM_GETLIMITTEXT, 0, 0)),
              l.limit)
        << l.id;
  }
}

// Characters reach the field as WM_CHAR, as typing sends them.
void type(HWND edit, const std::u16string& keys) {
  for (char16_t ch : keys) SendMessageW(edit, WM_CHAR, ch, 0);
}

TEST_F(Win32Dialogs, FirmwareFieldTakesOnlyHexDigitsAndClampsWhenLeft) {
  dev_info block = sample_block();
  info_box_state state(block);
  open(IDD_INFO, info_box_proc, state);
  HWND field = GetDlgItem(dialog_, IDC_FIRMWARE);
  SetWindowTextW(field, L"");
  // Characters that are not hex digits are dropped as they are typed, so "1g-Z.aF" leaves "1aF"
  // with its case kept.
  type(field, u"1g-Z.aF");
  EXPECT_EQ(window_text(field), u"1aF");
  type(field, u"FF");
  EXPECT_EQ(window_text(field), u"1aFFF");
  // Five digits are more than the field accepts. The field is flagged invalid but keeps the text;
  // losing focus clamps it to FFFF and clears the flag.
  EXPECT_TRUE(number_edit_invalid(field));
  SendMessageW(field, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(window_text(field), u"FFFF");
  EXPECT_FALSE(number_edit_invalid(field));

  SetWindowTextW(field, L"abc");
  // Enter also turns the digits to upper case. The stored value is 0xABC: low byte 0xBC at 44,
  // high byte 0x0A at 45.
  SendMessageW(field, WM_CHAR, u'\r', 0);  // Enter normalises as well
  EXPECT_EQ(window_text(field), u"ABC");
  press(IDOK);
  ASSERT_TRUE(state.ended);
  EXPECT_EQ(block.bytes[44], 0xBC);
  EXPECT_EQ(block.bytes[45], 0x0A);
}

TEST_F(Win32Dialogs, InfoCancelLeavesTheBlock) {
  dev_info block = sample_block();
  const dev_info before = block;
  info_box_state state(block);
  open(IDD_INFO, info_box_proc, state);
  SetDlgItemTextW(dialog_, IDC_DEVICE_NAME, L"OTHER");
  press(IDCANCEL);
  ASSERT_TRUE(state.ended);
  EXPECT_EQ(state.result, 0);
  // The whole block is compared byte for byte with the copy taken before the dialog opened.
  EXPECT_EQ(std::memcmp(block.bytes, before.bytes, sizeof block.bytes), 0);
}

TEST(Win32MessageBox, IconButtonsAndDefaultFollowTheMessage) {
  const struct {
    box_icon icon;
    box_buttons buttons;
    box_default default_button;
    UINT style;
  } cases[] = {
      {box_icon::error, box_buttons::ok, box_default::first, MB_OK | MB_ICONERROR},
      {box_icon::warning, box_buttons::ok_cancel, box_default::first, MB_OKCANCEL | MB_ICONWARNING},
      {box_icon::warning, box_buttons::yes_no, box_default::second,
       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2},
      {box_icon::none, box_buttons::ok, box_default::second, MB_OK},
  };
  // Each combination of icon, buttons and default maps to one MessageBox style. A second default
  // on a lone OK button adds no MB_DEFBUTTON2, and no icon adds no icon flag.
  for (const auto& c : cases) {
    shell_message m;
    m.icon = c.icon;
    m.buttons = c.buttons;
    m.default_button = c.default_button;
    EXPECT_EQ(message_box_style(m), c.style);
  }
  // MessageBox return codes are translated back into the shell's answers.
  EXPECT_EQ(box_answer_of(IDOK), box_answer::ok);
  EXPECT_EQ(box_answer_of(IDCANCEL), box_answer::cancel);
  EXPECT_EQ(box_answer_of(IDYES), box_answer::yes);
  EXPECT_EQ(box_answer_of(IDNO), box_answer::no);
}

TEST(Win32DeviceWait, HoldsBackInputButNotPaintingOrTimers) {
  // Keyboard, mouse-button, wheel, non-client click and context-menu messages are held back.
  // Painting, timers, mouse movement, resizing and WM_APP_DRAIN pass through.
  for (UINT held : std::initializer_list<UINT>{WM_KEYDOWN, WM_CHAR, WM_SYSKEYDOWN, WM_LBUTTONDOWN, WM_RBUTTONUP,
                    WM_LBUTTONDBLCLK, WM_MOUSEWHEEL, WM_NCLBUTTONDOWN, WM_CONTEXTMENU}) {
    EXPECT_TRUE(is_held_back_input(held)) << held;
  }
  for (UINT passed : std::initializer_list<UINT>{WM_PAINT, WM_TIMER, WM_MOUSEMOVE, WM_SIZE, WM_APP_DRAIN}) {
    EXPECT_FALSE(is_held_back_input(passed)) << passed;
  }
}

}  // namespace
}  // namespace volm
