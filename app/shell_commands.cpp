/*
 * Builds the main window's menus, toolbar and context menu as plain data, and decides which
 * commands are enabled from a ui_state. ui_state_for derives that state from the shared device
 * list and the selected index. main_menu_enabled, toolbar_enabled and context_menu_for all read
 * it, while the builders give only the starting state. Menu texts are translated when built,
 * through tr_wide, and device_rows turns list positions into table rows for the view.
 */
#include "app/shell_commands.h"

#include "app/device_rows.h"
#include "app/wide_format.h"
#include "support/translate.h"

namespace volm {
namespace {

// A command entry with no sub-items; enabled is only its starting state.
menu_entry item(int id, const char16_t* text, bool enabled = true) {
  return {id, text, enabled, {}};
}
// All defaults: id 0 and empty text, which is what is_separator checks for.
menu_entry separator() { return {}; }
// A sub-menu has id 0 but a text, so it never matches a command id and is not taken for a
// separator.
menu_entry popup(const char16_t* text, std::vector<menu_entry> items) {
  return {0, text, true, std::move(items)};
}
// Menu texts exist in wide form only and are looked up as such.
menu_entry wide_item(int id, const char16_t* text, bool enabled = true) {
  return item(id, tr_wide(text), enabled);
}
menu_entry wide_popup(const char16_t* text, std::vector<menu_entry> items) {
  return popup(tr_wide(text), std::move(items));
}

// Recurses into sub-menus, so a rule still applies wherever its entry is nested; popups have id 0
// and are never changed. Only Assign IP and Configure serial get state-dependent enabling here,
// and every other entry keeps its starting state.
void apply_context_enabling(std::vector<menu_entry>& entries, const ui_state& state) {
  for (menu_entry& e : entries) {
    if (e.id == CMD_ASSIGN_IP) e.enabled = state.context_assign_ip;
    if (e.id == CMD_CONFIGURE_SERIAL) e.enabled = state.context_configure_serial;
    apply_context_enabling(e.items, state);
  }
}

}  // namespace

// The commands that act on one selected unit; main_menu_enabled uses this list to gate every
// command it has no case of its own for.
bool command_needs_selection(int command_id) {
  switch (command_id) {
    case CMD_ASSIGN_IP:
    case CMD_CONFIGURE_SERIAL:
    case CMD_OPEN_WEB:
    case CMD_PING:
    case CMD_CONFIGURE_DEV_INFO:
    case CMD_CONFIGURE_SPECIAL:
    case CMD_COPY_IP:
    case CMD_COPY_MAC:
      return true;
    default:
      return false;
  }
}

// With PROGRAM_VERSION "1.6" this gives "VOLM Configuration v1.6"; the title is not looked up in
// the catalogue.
std::u16string main_window_title() {
  return format_wide(u"%s v%s", {u"VOLM Configuration", from_utf8(PROGRAM_VERSION)});
}

// Items given false start disabled until main_menu_enabled is applied. Search, Assign IP by MAC,
// Exit and About need no selection, so main_menu_enabled always returns true for them.
std::vector<menu_entry> main_menu() {
  return {
      wide_popup(u"&File", {wide_item(CMD_EXPORT_LIST, u"&Export list...", false), separator(),
                            wide_item(CMD_SETTINGS, u"Se&ttings...", false), separator(),
                            wide_item(CMD_EXIT, u"E&xit")}),
      wide_popup(u"&Device",
                 {wide_item(CMD_SEARCH, u"&Search"), wide_item(CMD_ASSIGN_IP, u"&Assign IP", false),
                  wide_item(CMD_ASSIGN_IP_BY_MAC, u"Assign IP by &MAC"), separator(),
                  wide_item(CMD_CONFIGURE_SERIAL, u"Configure se&rial settings...", false),
                  wide_item(CMD_CONFIGURE_DEV_INFO, u"Configure &dev. info", false),
                  wide_item(CMD_CONFIGURE_SPECIAL, u"Configure &VQK6310", false), separator(),
                  wide_item(CMD_OPEN_WEB, u"Open &Web", false), wide_item(CMD_PING, u"&Ping", false),
                  separator(), wide_item(CMD_COPY_IP, u"Cop&y IP", false),
                  wide_item(CMD_COPY_MAC, u"Copy MA&C", false)}),
      wide_popup(u"&Help", {wide_item(CMD_HELP_CONTENT, u"&Content", false), separator(),
                            wide_item(CMD_ABOUT, u"&About")}),
  };
}

// Settings and Help content are always disabled, whatever the state.
bool main_menu_enabled(const ui_state& state, int command_id) {
  switch (command_id) {
    case CMD_ASSIGN_IP:
      return state.assign_ip;
    case CMD_CONFIGURE_SERIAL:
      return state.configure_serial;
    case CMD_EXPORT_LIST:
      return state.export_list;
    case CMD_SETTINGS:
    case CMD_HELP_CONTENT:
      return false;
    // ui_state_for sets open_web whenever a unit is found at the selected index, so it serves as
    // the selection test here.
    default:
      // Every other command that works on a unit needs one selected.
      return !command_needs_selection(command_id) || state.open_web;
  }
}

// Built with every entry enabled; context_menu_for then applies the per-unit rules.
std::vector<menu_entry> context_menu() {
  return {
      wide_item(CMD_ASSIGN_IP, u"Assign IP"),
      separator(),
      wide_item(CMD_CONFIGURE_SERIAL, u"Configure serial settings..."),
      popup(tr_wide(u"Configure special..."),
            {wide_item(CMD_CONFIGURE_DEV_INFO, u"Configure dev. info"),
             wide_item(CMD_CONFIGURE_SPECIAL, u"Configure VQK6310")}),
      separator(),
      wide_item(CMD_OPEN_WEB, u"Open Web"),
      wide_item(CMD_PING, u"Ping"),
      separator(),
      wide_item(CMD_COPY_IP, u"Copy IP"),
      wide_item(CMD_COPY_MAC, u"Copy MAC"),
      separator(),
      wide_item(CMD_HIDE_MENU, u"hide menu"),
  };
}

std::vector<menu_entry> context_menu_for(const ui_state& state) {
  std::vector<menu_entry> entries = context_menu();
  apply_context_enabling(entries, state);
  return entries;
}

// Texts go through tr_text with narrow keys, unlike the menus. Only Search starts enabled.
std::vector<toolbar_button> toolbar_buttons() {
  return {
      {CMD_SEARCH, tr_text("Search", u"Search"), true},
      {CMD_ASSIGN_IP, tr_text("Assign IP", u"Assign IP"), false},
      {CMD_CONFIGURE_SERIAL, tr_text("Baudrate", u"Baudrate"), false},
      {CMD_OPEN_WEB, tr_text("Open Web", u"Open Web"), false},
  };
}

// Any id without its own case, toolbar or not, reports disabled.
bool toolbar_enabled(const ui_state& state, int command_id) {
  switch (command_id) {
    case CMD_SEARCH:
      return true;
    case CMD_ASSIGN_IP:
      return state.assign_ip;
    case CMD_CONFIGURE_SERIAL:
      return state.configure_serial;
    case CMD_OPEN_WEB:
      return state.open_web;
    default:
      return false;
  }
}

// Assign IP is allowed for any unit not in use, serial configuration only for an online one, and
// the context menu copies both. With no unit at the index the unit flags keep their initial
// values, but export, pane and status texts are still computed.
ui_state ui_state_for(shared_list* devices, long selected) {
  ui_state s;
  if (const device_record* rec = device_at(devices, selected)) {
    s.assign_ip = rec->status != STATUS_IN_USE;
    s.configure_serial = rec->status == STATUS_ONLINE;
    s.open_web = true;
    s.context_assign_ip = s.assign_ip;
    s.context_configure_serial = s.configure_serial;
  }
  // A null list disables export without calling list_count.
  s.export_list = devices && list_count(devices) > 0;
  s.pane = message_pane_text(devices, selected);
  s.status_bar = status_bar_text(devices);
  return s;
}

// Positions with no unit are skipped, so the result can hold fewer rows than order; the order size
// serves as an upper bound for reserve.
std::vector<device_row> device_rows(shared_list* devices, const std::vector<long>& order) {
  std::vector<device_row> rows;
  rows.reserve(order.size());
  for (long r : order) {
    const device_record* rec = device_at(devices, r);
    if (!rec) continue;
    // The last field is true only for an unreachable unit.
    rows.push_back({row_number_text(static_cast<unsigned>(r)), rec->ip_text, rec->mac_text,
                    row_id_text(*rec), row_note_text(*rec), rec->status == STATUS_UNREACHABLE});
  }
  return rows;
}

}  // namespace volm
