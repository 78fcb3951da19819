// The Windows main window on a scripted search: rows, red Note cell,
// status bar, enabling, selection, filter, sorting and the list dump.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/list_texts.h"
#include "app/shell_commands.h"
#include "gui_win32/main_frame.h"
#include "gui_win32/resource_ids.h"
#include "gui_win32/wide_text.h"
#include "protocol/device_record.h"

namespace volm {
namespace {

namespace uo = unit_info_offset;
namespace io = dev_info_offset;

struct unit_spec {
  const char* ip;
  int status;
  std::uint8_t mac_last;
};

// The reply starts with the family name and gives every unit the same name, OEM name and serial
// number. Only the last MAC byte, the address and the status differ, so these tell the rows apart.
device_record make_unit(const unit_spec& u) {
  std::uint8_t payload[UNIT_INFO_SIZE] = {};
  std::memcpy(payload, "KVELO5", 6);
  std::memcpy(payload + uo::ident + io::device_name, "PUMP", 4);
  std::memcpy(payload + uo::ident + io::oem_name, "Acme", 4);
  std::memcpy(payload + uo::ident + io::serial_number, "SN1", 3);
  payload[uo::mac + 5] = u.mac_last;
  unsigned a = 0, b = 0, c = 0, d = 0;
  // The address is split into four octets and written as the first four of eight bytes at cur_ip,
  // followed by 255.255.255.0. An address that fails to parse leaves its octets at zero.
  std::sscanf(u.ip, "%u.%u.%u.%u", &a, &b, &c, &d);
  const unsigned octets[] = {a, b, c, d, 255, 255, 255, 0};
  for (std::size_t i = 0; i < 8; ++i) payload[uo::cur_ip + i] = static_cast<std::uint8_t>(octets[i]);
  device_record rec;
  device_record_from_reply(&rec, payload, u.ip, "10.0.0.1");
  // Statuses 2, 3 and 1 show as Used, Unreachable! and Online in the expectations below.
  rec.status = u.status;
  return rec;
}

class Win32MainWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES |
                                                       ICC_INTERNET_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
  }

  shell_ops ops() {
    shell_ops o;
    // Runs on the search's worker thread, which is why the counters it touches are atomic. It
    // notes whether the busy note window exists at that moment, then reports every unit in units.
    o.search = [this](shared_list* list) {
      ++searches;
      // The busy note is up while the search runs off the window's thread.
      busy_note_seen = busy_note_seen || FindWindowW(L"VolmBusyNote", nullptr) != nullptr;
      if (probe_while_busy) probe(frame->window());
      list_clear(list);
      for (const unit_spec& u : units) {
        device_record rec = make_unit(u);
        list_append(list, &rec);
      }
      return static_cast<int>(units.size());
    };
    o.search_window_ms = 10;
    return o;
  }

  // Runs the window's messages until it has been idle for a while.
  static void pump(int quiet_ms = 300) {
    // The loop stops after at most five seconds, or once quiet_ms pass without any message other
    // than timers.
    const ULONGLONG end = GetTickCount64() + 5000;
    ULONGLONG quiet_since = GetTickCount64();
    while (GetTickCount64() < end && GetTickCount64() - quiet_since < static_cast<ULONGLONG>(quiet_ms)) {
      MSG msg;
      bool any = false;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The caret's blinking and other timers do not count as work.
        constexpr UINT system_timer = 0x0118;
        if (msg.message != WM_TIMER && msg.message != system_timer) any = true;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      if (any) quiet_since = GetTickCount64();
      // Sleeping between rounds lets the worker thread and the timers move on without a busy spin.
      Sleep(10);
    }
  }

  // Every case is a program start of its own: the first show searches.
  void SetUp() override { main_shell::reset_first_show_for_tests(); }

  void start() {
    // Showing the window starts the first search, and the pump lets it finish. Exactly one search
    // must have run.
    frame = std::make_unique<main_frame>(ops());
    ASSERT_TRUE(frame->create());
    ShowWindow(frame->window(), SW_SHOW);
    pump();
    ASSERT_EQ(searches, 1);
  }

  HWND item(int id) const { return GetDlgItem(frame->window(), id); }
  // LVM_GETITEMTEXTW fills the caller's buffer for the given row and sub-item. Column 1 holds the
  // IP address, which ips() collects in display order.
  std::u16string cell(int row, int column) const {
    wchar_t buffer[256] = {};
    LVITEMW lv{};
    lv.iSubItem = column;
    lv.pszText = buffer;
    lv.cchTextMax = 256;
    SendMessageW(item(IDC_DEVICE_LIST), LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&lv));
    return from_wide(buffer);
  }
  std::vector<std::u16string> ips() const {
    std::vector<std::u16string> out;
    const auto n = static_cast<int>(SendMessageW(item(IDC_DEVICE_LIST), LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < n; ++r) out.push_back(cell(r, 1));
    return out;
  }
  std::u16string status_part(int part) const {
    wchar_t buffer[256] = {};
    SendMessageW(item(IDC_STATUS), SB_GETTEXTW, static_cast<WPARAM>(part),
                 reinterpret_cast<LPARAM>(buffer));
    return from_wide(buffer);
  }
  bool toolbar_enabled(int id) const {
    return SendMessageW(item(IDC_TOOLBAR), TB_ISBUTTONENABLED, static_cast<WPARAM>(id), 0) != 0;
  }
  bool menu_enabled(int id) const {
    // A command counts as enabled only when neither the grayed nor the disabled flag is set.
    return (GetMenuState(GetMenu(frame->window()), static_cast<UINT>(id), MF_BYCOMMAND) &
            (MF_GRAYED | MF_DISABLED)) == 0;
  }
  // Builds a list-view notification the way the control sends one, with the row in dwItemSpec and
  // the column in iSubItem. Passing draw lets the test read back the colour the window wrote into
  // it.
  void notify(UINT code, int row, int column, NMLVCUSTOMDRAW* draw = nullptr) {
    NMLVCUSTOMDRAW local{};
    NMLVCUSTOMDRAW& d = draw ? *draw : local;
    d.nmcd.hdr.hwndFrom = item(IDC_DEVICE_LIST);
    d.nmcd.hdr.idFrom = IDC_DEVICE_LIST;
    d.nmcd.hdr.code = code;
    d.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    d.iSubItem = column;
    SendMessageW(frame->window(), WM_NOTIFY, IDC_DEVICE_LIST, reinterpret_cast<LPARAM>(&d));
  }

  // From the worker, while the search runs: the window's thread still
  // answers, and a key, a click and a close request reach it.
  void probe(HWND window) {
    // SendMessageTimeoutW waits up to two seconds for the window's thread. That thread can only
    // answer if it keeps handling messages while the search runs.
    DWORD_PTR answer = 0;
    window_answered = SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_BLOCK, 2000, &answer) != 0;
    HWND list = GetDlgItem(window, IDC_DEVICE_LIST);
    // The key, the double-click and the close are posted, not sent, so they queue while the search
    // runs. The sleep keeps the search going long enough for the window to meet them.
    PostMessageW(GetDlgItem(window, IDC_FILTER), WM_CHAR, u'x', 0);
    PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 30));
    PostMessageW(window, WM_CLOSE, 0, 0);
    Sleep(300);
  }
  bool probe_while_busy = false;
  std::atomic<bool> window_answered{false};

  // Three units in this order: used, unreachable and online, with MAC endings 1 to 3.
  std::vector<unit_spec> units = {
      {"10.0.0.10", 2, 1}, {"10.0.0.12", 3, 2}, {"10.0.0.9", 1, 3}};
  std::atomic<int> searches{0};
  std::atomic<bool> busy_note_seen{false};
  std::unique_ptr<main_frame> frame;
};

TEST_F(Win32MainWindow, FirstShowSearchesOnceAndListsTheUnits) {
  start();
  // The busy note existed during the search and is gone once the search ended.
  EXPECT_TRUE(busy_note_seen);
  EXPECT_EQ(FindWindowW(L"VolmBusyNote", nullptr), nullptr);
  EXPECT_EQ(window_text(frame->window()), u"VOLM Configuration v1.6");
  EXPECT_EQ(ips(), (std::vector<std::u16string>{u"10.0.0.10", u"10.0.0.12", u"10.0.0.9"}));
  EXPECT_EQ(cell(0, 0), u"1");
  EXPECT_EQ(cell(0, 2), u"000000000001");
  EXPECT_EQ(cell(0, 4), u"Used, Static IP");
  EXPECT_EQ(cell(1, 4), u"Unreachable!, Static IP");
  EXPECT_EQ(status_part(0), u"Found: 3");

  // Hidden and shown again: no second search.
  ShowWindow(frame->window(), SW_HIDE);
  // Hiding the window and showing it again must not repeat the first-show search.
  ShowWindow(frame->window(), SW_SHOW);
  pump();
  EXPECT_EQ(searches, 1);
}

TEST_F(Win32MainWindow, OnlyTheNoteCellOfAnUnreachableUnitIsRed) {
  start();
  NMLVCUSTOMDRAW draw{};
  // At the pre-paint stage the window asks for per-item notifications through the dialog-style
  // result slot.
  draw.nmcd.dwDrawStage = CDDS_PREPAINT;
  notify(NM_CUSTOMDRAW, 0, 0, &draw);
  EXPECT_EQ(GetWindowLongPtrW(frame->window(), DWLP_MSGRESULT), CDRF_NOTIFYITEMDRAW);
  const struct {
    int row;
    int column;
    COLORREF colour;
  } cases[] = {{1, 4, RGB(204, 0, 0)}, {1, 3, CLR_DEFAULT}, {0, 4, CLR_DEFAULT}, {2, 4, CLR_DEFAULT}};
  // Row 1 is the unreachable unit, and only its column 4 turns red. Other columns and other rows
  // get CLR_DEFAULT in place of the preset colour, and every sub-item answer is CDRF_NEWFONT.
  for (const auto& c : cases) {
    draw = {};
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
    draw.clrText = RGB(1, 2, 3);
    notify(NM_CUSTOMDRAW, c.row, c.column, &draw);
    EXPECT_EQ(draw.clrText, c.colour) << c.row << "," << c.column;
    EXPECT_EQ(GetWindowLongPtrW(frame->window(), DWLP_MSGRESULT), CDRF_NEWFONT);
  }
}

TEST_F(Win32MainWindow, TheSelectedUnitDecidesMenusToolbarAndPane) {
  start();
  // Row 0 is selected after the search: a unit in use.
  EXPECT_FALSE(toolbar_enabled(CMD_ASSIGN_IP));
  EXPECT_FALSE(toolbar_enabled(CMD_CONFIGURE_SERIAL));
  EXPECT_TRUE(toolbar_enabled(CMD_OPEN_WEB));
  EXPECT_TRUE(toolbar_enabled(CMD_SEARCH));
  EXPECT_FALSE(menu_enabled(CMD_ASSIGN_IP));
  EXPECT_TRUE(menu_enabled(CMD_OPEN_WEB));
  EXPECT_EQ(window_text(item(IDC_PANE)), u"Device is in use and any configuration is not allowed.");

  // The user selects the online unit.
  LVITEMW none{};
  // LVM_SETITEMSTATE with index -1 applies to every row. A mask of LVIS_SELECTED with state 0
  // clears all selections.
  none.stateMask = LVIS_SELECTED;
  SendMessageW(item(IDC_DEVICE_LIST), LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
               reinterpret_cast<LPARAM>(&none));
  LVITEMW chosen{};
  chosen.state = chosen.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // Row 2 is the online unit, which allows assigning an address and changing serial settings.
  SendMessageW(item(IDC_DEVICE_LIST), LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&chosen));
  pump();
  EXPECT_TRUE(toolbar_enabled(CMD_ASSIGN_IP));
  EXPECT_TRUE(toolbar_enabled(CMD_CONFIGURE_SERIAL));
  EXPECT_TRUE(menu_enabled(CMD_CONFIGURE_SERIAL));
  EXPECT_EQ(window_text(item(IDC_PANE)), u"Device is online.");

  // No row: the count.
  SendMessageW(item(IDC_DEVICE_LIST), LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
               reinterpret_cast<LPARAM>(&none));
  pump();
  EXPECT_FALSE(toolbar_enabled(CMD_OPEN_WEB));
  // With no row selected, the commands that need a unit are off and the pane shows the unit count.
  EXPECT_EQ(window_text(item(IDC_PANE)), u"Found 3 device(s).");
}

TEST_F(Win32MainWindow, FilterAndHeaderClicksChangeTheRowsShown) {
  start();
  SetWindowTextW(item(IDC_FILTER), L"10.0.0.9");
  pump();
  EXPECT_EQ(ips(), (std::vector<std::u16string>{u"10.0.0.9"}));
  EXPECT_EQ(status_part(1), filter_count_text(1, 3));
  SetWindowTextW(item(IDC_FILTER), L"");
  pump();
  ASSERT_EQ(ips().size(), 3u);

  // Two clicks on the address header sort it one way and then the other. The test checks only that
  // the second order reverses the first and differs from it.
  notify(LVN_COLUMNCLICK, 0, 1);
  pump();
  const std::vector<std::u16string> ascending = ips();
  notify(LVN_COLUMNCLICK, 0, 1);
  pump();
  const std::vector<std::u16string> descending = ips();
  EXPECT_EQ(std::vector<std::u16string>(ascending.rbegin(), ascending.rend()), descending);
  EXPECT_NE(ascending, descending);
  notify(LVN_COLUMNCLICK, 0, 1);  // third click: the search's order
  pump();
  EXPECT_EQ(ips(), (std::vector<std::u16string>{u"10.0.0.10", u"10.0.0.12", u"10.0.0.9"}));
}

TEST_F(Win32MainWindow, WhileTheUnitsAnswerTheWindowPaintsButTakesNoInput) {
  // The worker probes the window while the first search runs. Afterwards the window must still
  // exist, the filter must be empty, and a search count of one shows the double-click started
  // nothing.
  probe_while_busy = true;
  start();
  EXPECT_TRUE(window_answered);
  ASSERT_NE(frame->window(), nullptr);  // the close request was not taken
  EXPECT_TRUE(IsWindow(frame->window()));
  // The character typed meanwhile did not reach the filter ...
  EXPECT_EQ(window_text(item(IDC_FILTER)), u"");
  EXPECT_EQ(ips().size(), 3u);
  // ... and the double-click did not start a second command.
  EXPECT_EQ(searches, 1);
  // Afterwards the window takes input again.
  PostMessageW(item(IDC_FILTER), WM_CHAR, u'9', 0);
  pump();
  EXPECT_EQ(window_text(item(IDC_FILTER)), u"9");
}

TEST_F(Win32MainWindow, TheWindowKeepsItsSmallestSize) {
  start();
  MINMAXINFO info{};
  SendMessageW(frame->window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // WM_GETMINMAXINFO answers with the smallest track size, 740 by 498.
  EXPECT_EQ(info.ptMinTrackSize.x, 740);
  EXPECT_EQ(info.ptMinTrackSize.y, 498);
}

TEST_F(Win32MainWindow, ToolbarAndMenuSearchTakeTheSamePath) {
  start();
  HWND window = frame->window();
  // A toolbar button sends BN_CLICKED with the toolbar's handle, and a menu item sends code 0 with
  // no handle. Both must run a search.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(CMD_SEARCH, BN_CLICKED),
               reinterpret_cast<LPARAM>(item(IDC_TOOLBAR)));
  pump();
  EXPECT_EQ(searches, 2);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(CMD_SEARCH, 0), 0);  // the menu
  pump();
  EXPECT_EQ(searches, 3);
  // Another control's notification with the same number is no command.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(CMD_SEARCH, EN_CHANGE),
               reinterpret_cast<LPARAM>(item(IDC_FILTER)));
  pump();
  EXPECT_EQ(searches, 3);
}

TEST_F(Win32MainWindow, DumpWritesTitleStatusAndRowsAfterTheFirstSearchAndCloses) {
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  const std::string path = std::string(folder) + "volmcfg-dump-test.txt";
  // An old dump is removed first, so the file read back can only come from this run.
  DeleteFileA(path.c_str());
  frame = std::make_unique<main_frame>(ops());
  ASSERT_TRUE(frame->create());
  // Requested before the window is shown, so the first search writes the dump and the window then
  // closes itself, after which window() returns null.
  frame->dump_after_first_search(utf16_of(path));
  ShowWindow(frame->window(), SW_SHOW);
  pump();
  EXPECT_EQ(frame->window(), nullptr);  // closed
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  // One line each for title and status, then one line per row with tab-separated cells. The
  // unreachable unit's row ends with an extra red field.
  EXPECT_EQ(text.str(),
            "title\tVOLM Configuration v1.6\n"
            "status\tFound: 3\n"
            "row\t1\t10.0.0.10\t000000000001\tAcme- (SN:SN1)\tUsed, Static IP\n"
            "row\t2\t10.0.0.12\t000000000002\tAcme- (SN:SN1)\tUnreachable!, Static IP\tred\n"
            "row\t3\t10.0.0.9\t000000000003\tAcme- (SN:SN1)\tOnline, Static IP\n");
  DeleteFileA(path.c_str());
}

}  // namespace
}  // namespace volm
