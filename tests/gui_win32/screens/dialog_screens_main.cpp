// dialog_screens DIALOG: shows one of the Windows program's dialogs with a
// sample unit until it is closed, for screenshots on a virtual display.
//   assign | assign-by-mac | serial | serial-mota7 | info | info-out-of-range
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstring>
#include <string>

#include "app/assign_ip_dialog.h"
#include "gui_win32/assign_ip_box.h"
#include "gui_win32/info_box.h"
#include "gui_win32/resource_ids.h"
#include "gui_win32/serial_box.h"
#include "support/translate.h"

namespace {

// Returns the first argument after the program name, or "assign" when there is none or
// CommandLineToArgvW fails. The argv array is released with LocalFree before returning, so it is
// copied into the std::wstring first.
std::wstring argument() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring which = args && count > 1 ? args[1] : L"assign";
  if (args) LocalFree(args);
  return which;
}

// Subnet callback handed to the assign box state; it ignores both addresses and always returns 0.
int on_subnet(std::uint32_t, std::uint32_t) { return 0; }

// Runs until GetMessageW returns 0 for WM_QUIT or -1 for an error, and gives 0 either way.
int loop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Registers the common control classes, including the internet classes, before any dialog
  // template is created from them.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_INTERNET_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  volm::tr_setup("volmcfg", nullptr);
  const std::wstring which = argument();

  // All three state objects are built whichever dialog is chosen; each branch below adjusts only
  // the one it opens.
  volm::assign_ip_request request;
  request.address = "10.200.1.9";
  request.mask = "255.255.255.0";
  request.gateway = "10.200.1.1";
  request.mac = {0x02, 0x56, 0x4F, 0x00, 0x00, 0x01, 0, 0};
  volm::assign_ip_box_state assign(request, on_subnet);
  volm::serial_settings record{0, 7, 0, 0};
  volm::serial_box_state serial(record);
  // Value-initialised, so every byte not written below stays zero. The strings are copied without
  // a NUL; the zero bytes after them end them.
  volm::dev_info block{};
  std::memcpy(block.bytes + 0, "VOLM-G1", 7);
  std::memcpy(block.bytes + 16, "TW9", 3);
  std::memcpy(block.bytes + 20, "VOLM", 4);
  std::memcpy(block.bytes + 36, "SN000001", 8);
  block.bytes[44] = 0x37;
  block.bytes[45] = 0x06;
  // The 16-bit value is stored low byte first across offsets 46 and 47.
  block.bytes[46] = 2019 & 0xFF;
  block.bytes[47] = 2019 >> 8;
  block.bytes[48] = 3;
  block.bytes[49] = 5;
  volm::info_box_state info(block);

  HWND dialog = nullptr;
  if (which == L"assign" || which == L"assign-by-mac") {
    // Both flags are true only for "assign-by-mac" and false for "assign".
    request.by_mac = which == L"assign-by-mac";
    request.automatic = request.by_mac;
    assign.title = request.by_mac ? u"Assign IP by MAC" : u"Assign IP: 10.200.1.9, VOLM-G1";
    dialog = volm::open_dialog_template(nullptr, IDD_ASSIGN_IP, volm::assign_ip_box_proc, assign);
  } else if (which == L"serial" || which == L"serial-mota7") {
    // The marker is 0 for "serial" and 2 for "serial-mota7".
    record.marker = which == L"serial" ? 0 : 2;
    serial.title = u"Serial configuration: 10.200.1.9, VOLM-G1";
    dialog = volm::open_dialog_template(nullptr, IDD_SERIAL, volm::serial_box_proc, serial);
  } else {
    info.title = u"Configure dev. info: 10.200.1.9, VOLM-G1";
    dialog = volm::open_dialog_template(nullptr, IDD_INFO, volm::info_box_proc, info);
  }
  // If the dialog could not be created, the program exits with code 1 before any window is shown.
  if (!dialog) return 1;
  if (which == L"info-out-of-range") {
    // A firmware number above FFFF typed in: the field's frame turns red.
    HWND firmware = GetDlgItem(dialog, IDC_FIRMWARE);
    SetWindowTextW(firmware, L"");
    // Each character is sent as WM_CHAR instead of being set with SetWindowTextW, so the edit
    // control handles it as typed input.
    for (wchar_t key : std::wstring(L"1FFFF")) SendMessageW(firmware, WM_CHAR, key, 0);
    SetFocus(firmware);
  }
  // Places the dialog at 40,40 without resizing it, so screenshots find it at a fixed spot.
  SetWindowPos(dialog, HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE);
  ShowWindow(dialog, SW_SHOW);
  return loop();
}
