// The main window's commands: their ids, the private messages they turn
// into, the menus, toolbar and context menu that offer them, and the rules
// that enable them for the selected unit.
#pragma once

#include <string>
#include <vector>

#include "app/ui_port.h"
#include "protocol/device_record.h"
#include "support/shared_list.h"

namespace volm {

// Command ids of the menus, toolbar and context menu.
inline constexpr int CMD_SETTINGS = 1105;
inline constexpr int CMD_EXPORT_LIST = 1106;
inline constexpr int CMD_EXIT = 1199;
inline constexpr int CMD_SEARCH = 1201;
inline constexpr int CMD_ASSIGN_IP = 1202;
inline constexpr int CMD_ASSIGN_IP_BY_MAC = 1203;
inline constexpr int CMD_CONFIGURE_SERIAL = 1204;
inline constexpr int CMD_OPEN_WEB = 1205;
inline constexpr int CMD_PING = 1206;
inline constexpr int CMD_COPY_IP = 1207;
inline constexpr int CMD_COPY_MAC = 1208;
inline constexpr int CMD_CONFIGURE_DEV_INFO = 1211;
inline constexpr int CMD_CONFIGURE_SPECIAL = 1221;
inline constexpr int CMD_HELP_CONTENT = 1501;
inline constexpr int CMD_ABOUT = 1510;
inline constexpr int CMD_HIDE_MENU = 2001;

// The main window's private messages (the user-message base plus n).
inline constexpr int MSG_BASE = 1024;
inline constexpr int MSG_SEARCH = MSG_BASE + 109;
inline constexpr int MSG_ASSIGN_IP = MSG_BASE + 110;
inline constexpr int MSG_CONFIGURE_SERIAL = MSG_BASE + 111;
inline constexpr int MSG_PING = MSG_BASE + 112;
inline constexpr int MSG_CONFIGURE_INFO = MSG_BASE + 121;

// Whether the command works on the selected unit.
bool command_needs_selection(int command_id);

// Window title "%s v%s" of "VOLM Configuration" and "1.6".
inline constexpr const char* PROGRAM_VERSION = "1.6";
std::u16string main_window_title();
// Smallest size of the main window, in pixels.
inline constexpr int MAIN_WINDOW_MIN_WIDTH = 740;
inline constexpr int MAIN_WINDOW_MIN_HEIGHT = 498;
// Right edges of the status bar's parts (-1: the window's edge).
inline constexpr int STATUS_BAR_EDGES[] = {100, 600, -1};
// Colour of the Note cell of an unreachable unit.
inline constexpr unsigned char UNREACHABLE_RED[] = {204, 0, 0};

// One entry of a menu: a command, a separator (id 0, no text) or a
// sub-menu (id 0, text, items).
struct menu_entry {
  int id = 0;
  std::u16string text;
  bool enabled = true;  // as the window starts
  std::vector<menu_entry> items;
  bool is_separator() const { return id == 0 && text.empty(); }
};

// The main menu's three popups "File", "Device", "Help" with their items
// and starting states, translated; '&' marks each item's mnemonic.
std::vector<menu_entry> main_menu();
// The main menu's enabling for a state (the commands that need a unit, and
// the export that needs a list).
bool main_menu_enabled(const ui_state& state, int command_id);
// The context menu, its texts translated; the enabling is applied by
// context_menu_for.
std::vector<menu_entry> context_menu();
std::vector<menu_entry> context_menu_for(const ui_state& state);

// A toolbar button: its command, its translated text, whether it starts
// enabled.
struct toolbar_button {
  int id;
  std::u16string text;
  bool enabled;
};
std::vector<toolbar_button> toolbar_buttons();
// The toolbar's enabling for a state (Search is always enabled).
bool toolbar_enabled(const ui_state& state, int command_id);

// ui_refresh: the enabling, pane and status texts for the unit at the
// index of the list (none for -1 or an index past the end).
ui_state ui_state_for(shared_list* devices, long selected);

// The rows of the units at the given list positions, in that order; each
// row's number is its list position + 1.
std::vector<device_row> device_rows(shared_list* devices, const std::vector<long>& order);

}  // namespace volm
