// volmcfg: the desktop program of VOLM Configuration, on the Win32 API.
//   --dump-list FILE  after the first search, write the window's title and
//                     list to FILE and close (for the lab tests)
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>

#include "app/main_shell.h"
#include "app/shell_messages.h"
#include "comm/comfce.h"
#include "gui_win32/main_frame.h"
#include "gui_win32/message_box.h"
#include "gui_win32/wide_text.h"
#include "platform/sockets.h"
#include "protocol/dev_frame.h"
#include "support/translate.h"
#include "support/useful.h"

namespace {

std::u16string dump_file_argument() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::u16string file;
  for (int i = 1; args && i + 1 < count; ++i) {
    if (std::wstring(args[i]) == L"--dump-list") file = volm::from_wide(args[i + 1]);
  }
  if (args) LocalFree(args);
  return file;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES |
                                                     ICC_BAR_CLASSES | ICC_UPDOWN_CLASS |
                                                     ICC_INTERNET_CLASSES | ICC_PAGESCROLLER_CLASS};
  InitCommonControlsEx(&controls);
  volm::tr_setup("volmcfg", nullptr);

  if (!volm::comfce_startup()) {
    volm::show_message_box(nullptr, volm::network_unavailable_message());
    // The sockets layer's own error; a failure without one still must not
    // look like success.
    const int code = volm::net::socket_error();
    return code != 0 ? code : 1;
  }
  volm::clock_init();
  volm::frame_crc_setup();

  int result = 1;
  {
    volm::main_frame frame(volm::real_shell_ops());
    if (frame.create()) {
      frame.dump_after_first_search(dump_file_argument());
      result = frame.run();
    }
  }
  volm::comfce_cleanup();
  return result;
}
