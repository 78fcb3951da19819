/*
 * Drives main_shell through its commands and checks what it tells the user and which device
 * traffic it causes. A scripted_port stands in for the window: it records each box, dialog, busy
 * note, posted message and opened URL in a transcript. It also plays back the dialog and box
 * answers a test queued, and it holds the rows and ui_state the shell sets. fake_traffic supplies
 * the shell_ops callbacks, counting searches and writes and returning results the test chooses, so
 * no network is touched. Work the shell posts runs only when a test calls run_posted, which lets a
 * test change what the later search finds.
 */
#include "app/main_shell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "app/assign_ip_dialog.h"
#include "app/shell_commands.h"
#include "common/scripted_port.h"
#include "platform/result_codes.h"

namespace volm {
namespace {

namespace uo = unit_info_offset;
namespace io = dev_info_offset;

// One unit a search finds. The fields after status have defaults, so most tests name only an
// address and a status.
struct unit_spec {
  const char* ip;
  int status;
  const char* device_name = "GENERIC";
  const char* sdata = "";
  std::uint8_t mac_last = 0x42;  // the MAC is 00000000 00xx
};

// Builds a device_record the way a search does: it fills a zeroed UNIT_INFO_SIZE reply, passes it
// to device_record_from_reply, and then overrides the status with the spec's.
device_record make_unit(const unit_spec& u) {
  std::uint8_t payload[UNIT_INFO_SIZE] = {};
  std::memcpy(payload, "KVELO5", 6);
  // Copied without a terminator; a shorter name is ended by the zeroed payload.
  std::memcpy(payload + uo::ident + io::device_name, u.device_name, std::strlen(u.device_name));
  std::memcpy(payload + uo::ident + io::oem_name, "Acme", 4);
  std::memcpy(payload + uo::ident + io::serial_number, "SN1", 3);
  // sdata is copied with its terminating zero, so an empty sdata writes a single zero.
  std::memcpy(payload + uo::ident + io::sdata, u.sdata, std::strlen(u.sdata) + 1);
  payload[uo::mac + 5] = u.mac_last;
  // The unit's current settings: its address in a /24 without gateway.
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Octets that sscanf cannot read stay 0.
  std::sscanf(u.ip, "%u.%u.%u.%u", &a, &b, &c, &d);
  const unsigned octets[] = {a, b, c, d, 255, 255, 255, 0};
  for (std::size_t i = 0; i < 8; ++i) {
    payload[uo::cur_ip + i] = static_cast<std::uint8_t>(octets[i]);
  }
  device_record rec;
  device_record_from_reply(&rec, payload, u.ip, "10.0.0.1");
  // The status comes from the spec, not from anything in the payload.
  rec.status = u.status;
  return rec;
}

// Device traffic that touches no network: what it was asked is counted, and
// its answers are set by the test.
struct fake_traffic {
  // What each search returns, in order. Tests replace it between a change and run_posted to set
  // where the unit is found afterwards.
  std::vector<unit_spec> units;
  int searches = 0;
  int sent = 0;  // settings or blocks that went to a unit
  // Return codes for the three writes; 0 leads to the success paths, and an RC_ code to a failure
  // box.
  int serial_write_result = 0;
  int info_write_result = 0;
  int follow_up_result = 0;
  bool ping_answers = true;
  // Copied whole into the shell's out parameter on each serial read; its result field is also the
  // read's return value.
  serial_read_result read;

  // Every callback captures this, so the fake_traffic must outlive any shell built from them.
  shell_ops ops() {
    shell_ops o;
    // Each search replaces the list with the current units and returns how many there are.
    o.search = [this](shared_list* list) {
      ++searches;
      list_clear(list);
      for (const unit_spec& u : units) {
        device_record rec = make_unit(u);
        list_append(list, &rec);
      }
      return static_cast<int>(units.size());
    };
    // One counting callback serves all three set-IP paths; the comma expression bumps sent and
    // returns 0.
    auto set_ip = [this](const char16_t*, std::uint16_t, const ip_settings*) { return ++sent, 0; };
    o.assign.mota7_set_ip = set_ip;
    o.assign.plx4_set_ip = set_ip;
    o.assign.ozu_set_ip = set_ip;
    // Reports one acknowledgement when a counter is given, so the broadcast looks answered.
    o.assign.assign_by_mac = [this](const ip_settings*, int* acks) {
      ++sent;
      if (acks) *acks = 1;
      return 0;
    };
    // The assign path's ping always answers and its sleeps return at once, so none of its waiting
    // takes real time.
    o.assign.ping = [](std::uint32_t, unsigned) { return 1; };
    o.assign.sleep_ms = [](unsigned) {};
    o.serial_read = [this](const device_record&, serial_read_result* out) {
      *out = read;
      return read.result;
    };
    o.serial_write = [this](const device_record&, const serial_settings*) {
      ++sent;
      return serial_write_result;
    };
    o.info_write = [this](const device_record&, const dev_info*) {
      ++sent;
      return info_write_result;
    };
    o.info_follow_up = [this](const device_record&, const serial_settings*) {
      ++sent;
      return follow_up_result;
    };
    o.ping = [this](const std::u16string&) { return ping_answers; };
    return o;
  }
};

class MainShell : public ::testing::Test {
 protected:
  // The first-show search is remembered across shells for the whole process, so each test starts
  // with that reset.
  void SetUp() override { main_shell::reset_first_show_for_tests(); }

  // A shell whose list holds the units, as after a search, with row 0
  // selected.
  main_shell& searched(std::vector<unit_spec> units) {
    traffic.units = std::move(units);
    shell.dispatch(CMD_SEARCH);
    // Clearing the transcript leaves only what the test's own actions produce.
    port.transcript.clear();
    return shell;
  }
  // Selects each row whose address matches; with unique addresses that is one selection change.
  void select_ip(const char16_t* ip) {
    for (std::size_t r = 0; r < port.rows.size(); ++r) {
      if (port.rows[r].ip == ip) shell.selection_changed(static_cast<long>(r));
    }
  }

  fake_traffic traffic;
  scripted_port port;
  // Members initialise in declaration order, so traffic and port already exist when the shell is
  // given the port and traffic's callbacks.
  main_shell shell{port, traffic.ops()};
};

using lines = std::vector<std::string>;

// Two shows post one search, which runs when run_posted plays it. A second shell in the same
// process posts nothing on its first show.
TEST_F(MainShell, FirstShowSearchesOnceInTheProcess) {
  traffic.units = {{"10.0.0.5", STATUS_ONLINE}};
  shell.on_show();
  shell.on_show();
  port.run_posted(shell);
  EXPECT_EQ(traffic.searches, 1);
  scripted_port other_port;
  main_shell second(other_port, traffic.ops());
  second.on_show();
  EXPECT_TRUE(other_port.posted.empty());
}

// The rows come back with .10 first and .9 last, and row 0 is selected with its status explained
// in the pane. The unreachable unit's note is red, and with no selection the pane gives the count.
TEST_F(MainShell, SearchSortsSelectsRowZeroAndExplainsIt) {
  traffic.units = {{"192.168.1.9", STATUS_ONLINE},
                   {"192.168.1.10", STATUS_IN_USE},
                   {"192.168.1.11", STATUS_UNREACHABLE}};
  shell.dispatch(CMD_SEARCH);
  EXPECT_EQ(port.transcript,
            (lines{"busy open (Message): Searching devices. Please, wait...", "busy close",
                   "rows 3", "select 0"}));
  ASSERT_EQ(port.rows.size(), 3u);
  EXPECT_EQ(port.rows[0].ip, u"192.168.1.10");
  EXPECT_EQ(port.rows[2].ip, u"192.168.1.9");
  EXPECT_EQ(port.rows[1].note, u"Unreachable!, Static IP");
  EXPECT_TRUE(port.rows[1].note_in_red);
  EXPECT_FALSE(port.rows[0].note_in_red);
  EXPECT_EQ(port.state.pane, u"Device is in use and any configuration is not allowed.");
  EXPECT_EQ(port.state.status_bar, u"Found: 3");
  shell.selection_changed(-1);
  EXPECT_EQ(port.state.pane, u"Found 3 device(s).");
}

// An empty result clears the selection, warns in a box and leaves every unit command disabled.
TEST_F(MainShell, SearchFindingNothingWarnsAndAdvises) {
  traffic.units = {{"10.0.0.5", STATUS_ONLINE}};
  shell.dispatch(CMD_SEARCH);
  traffic.units.clear();
  port.transcript.clear();
  shell.dispatch(CMD_SEARCH);
  EXPECT_EQ(port.transcript,
            (lines{"busy open (Message): Searching devices. Please, wait...", "busy close",
                   "rows 0", "select -1", "box Message [warning ok]: No device found!"}));
  EXPECT_EQ(shell.selected(), -1);
  EXPECT_EQ(port.state.status_bar, u"Found: 0");
  EXPECT_EQ(port.state.pane.substr(0, 16), u"No device found.");
  EXPECT_FALSE(port.state.assign_ip || port.state.open_web || port.state.configure_serial);
}

// Open web follows any selected unit, assign IP any unit but the one in use, and serial settings
// only the online one. The context menu and toolbar match, and search stays enabled throughout.
TEST_F(MainShell, EnablingFollowsTheSelectedStatus) {
  searched({{"10.0.0.1", STATUS_NOT_EVALUATED},
            {"10.0.0.2", STATUS_ONLINE},
            {"10.0.0.3", STATUS_IN_USE},
            {"10.0.0.4", STATUS_UNREACHABLE}});
  struct expected {
    const char16_t* ip;  // null: no selection
    bool assign_ip, serial, web;
  };
  const expected cases[] = {{u"10.0.0.1", true, false, true},
                            {u"10.0.0.2", true, true, true},
                            {u"10.0.0.3", false, false, true},
                            {u"10.0.0.4", true, false, true},
                            {nullptr, false, false, false}};
  for (const expected& c : cases) {
    if (c.ip) {
      select_ip(c.ip);
    } else {
      shell.selection_changed(-1);
    }
    const std::string what = c.ip ? to_utf8(c.ip) : "none";
    const ui_state& s = port.state;
    EXPECT_EQ(s.assign_ip, c.assign_ip) << what;
    EXPECT_EQ(s.configure_serial, c.serial) << what;
    EXPECT_EQ(s.open_web, c.web) << what;
    EXPECT_EQ(s.context_assign_ip, c.assign_ip) << what;
    EXPECT_EQ(s.context_configure_serial, c.serial) << what;
    EXPECT_TRUE(toolbar_enabled(s, CMD_SEARCH));
    EXPECT_EQ(toolbar_enabled(s, CMD_CONFIGURE_SERIAL), c.serial) << what;
  }
}

// With no row selected, every id in the list leaves no transcript line and sends nothing.
TEST_F(MainShell, UnitCommandsWithoutSelectionDoNothing) {
  searched({{"10.0.0.2", STATUS_ONLINE}});
  shell.selection_changed(-1);
  port.transcript.clear();
  for (int id : {CMD_ASSIGN_IP, CMD_CONFIGURE_SERIAL, CMD_OPEN_WEB, CMD_PING,
                 CMD_CONFIGURE_DEV_INFO, CMD_CONFIGURE_SPECIAL, CMD_SETTINGS, CMD_HELP_CONTENT,
                 CMD_HIDE_MENU, 4711}) {
    shell.dispatch(id);
  }
  EXPECT_TRUE(port.transcript.empty());
  EXPECT_EQ(traffic.sent, 0);
}

TEST_F(MainShell, ExitClosesTheWindow) {
  shell.dispatch(CMD_EXIT);
  EXPECT_TRUE(port.closed);
}

// The dialog opens on fixed template values, with no unit behind it, and nothing is sent or
// posted.
TEST_F(MainShell, AssignIpByMacStartsFromTheTemplateWithAnEmptyList) {
  shell.dispatch(CMD_ASSIGN_IP_BY_MAC);
  EXPECT_EQ(port.transcript,
            (lines{"dialog Assign IP by MAC: automatic 192.168.91.60 255.255.255.0 0.0.0.0 by MAC"}));
  EXPECT_EQ(traffic.sent, 0);
  EXPECT_TRUE(port.posted.empty());
}

// The Assign IP dialog as a technician fills it: a new fixed address.
int assign_address(assign_ip_request& r, const char* address) {
  // Starts from what the request holds and changes only the address.
  assign_ip_form form = assign_ip_form_load(r);
  form.address = address;
  // ask always agrees and local returns 0 for any pair, so only the form's own checks can stop it.
  // The dialog result is 1 only when confirm_assign_ip says ok.
  const auto ask = [](const shell_message&) { return true; };
  const auto local = [](std::uint32_t, std::uint32_t) { return 0; };
  return confirm_assign_ip(form, &r, ask, local) == assign_ip_check::ok ? 1 : 0;
}

// One set-IP call goes out under a busy note. A message is then posted, and the search after the
// change runs from that message rather than at once.
TEST_F(MainShell, AssignIpConfirmedSendsWaitsAndSearchesAgain) {
  searched({{"10.0.0.2", STATUS_ONLINE}});
  port.assign_ip_dialogs.push_back([](assign_ip_request& r) { return assign_address(r, "10.0.0.7"); });
  shell.dispatch(CMD_ASSIGN_IP);
  EXPECT_EQ(traffic.sent, 1);
  EXPECT_EQ(port.transcript,
            (lines{"dialog Assign IP: 10.0.0.2, GENERIC-: fixed 10.0.0.2 255.255.255.0 0.0.0.0",
                   "busy open (Message): Assigning IP. Please, wait...", "busy close",
                   "post 1201"}));
}

// After the change the search looks the unit up by its MAC: its row is
// selected wherever it is now, and the pane says where that is.
TEST_F(MainShell, AfterAChangeTheUnitIsSelectedAgainByMac) {
  struct scenario {
    const char* name;
    std::vector<unit_spec> after;  // what the search after the change finds
    long row;                      // the row selected then
    const char* pane;
  };
  const scenario cases[] = {
      {"moved, now behind another unit",
       {{"10.0.0.1", STATUS_ONLINE, "OTHER", "", 0x41}, {"10.0.0.7", STATUS_ONLINE}},
       1,
       "pane: IP settings sent. GENERIC- (MAC 000000000042) is now at 10.0.0.7, online."},
      {"moved, unreachable from the PC",
       {{"10.0.0.7", STATUS_UNREACHABLE}},
       0,
       "pane: IP settings sent. GENERIC- (MAC 000000000042) is now at 10.0.0.7, but cannot be "
       "reached from this PC."},
      {"still at the old address",
       {{"10.0.0.1", STATUS_ONLINE, "OTHER", "", 0x41}, {"10.0.0.2", STATUS_ONLINE}},
       1,
       "pane (red): IP settings sent. GENERIC- (MAC 000000000042) did not answer at its new "
       "address 10.0.0.7; the search found it at 10.0.0.2."},
      {"gone", {{"10.0.0.1", STATUS_ONLINE, "OTHER", "", 0x41}}, -1,
       "pane (red): IP settings sent. GENERIC- (MAC 000000000042) did not answer at its new "
       "address 10.0.0.7."},
  };
  for (const scenario& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh search, so the previous case's selection and pane do not carry
    // over.
    searched({{"10.0.0.2", STATUS_ONLINE}});
    port.assign_ip_dialogs.push_back([](assign_ip_request& r) { return assign_address(r, "10.0.0.7"); });
    shell.dispatch(CMD_ASSIGN_IP);
    // Set after the dispatch and before run_posted, so only the posted search sees the new units.
    traffic.units = c.after;
    port.run_posted(shell);
    EXPECT_EQ(port.selected_row, c.row);
    EXPECT_EQ(shell.selected(), c.row);
    EXPECT_EQ(port.pane_line(), c.pane);
    // Choosing a row brings back the unit's own explanation.
    shell.selection_changed(0);
    EXPECT_FALSE(port.state.pane_in_red);
    EXPECT_EQ(port.pane_line().rfind("pane: Device is ", 0), 0u) << port.pane_line();
  }
}

// The MAC typed in the form, not the selected row, decides which unit is selected after the
// search; 0x43 is at row 1.
TEST_F(MainShell, AssignIpByMacFindsTheUnitByTheMacTyped) {
  searched({{"10.0.0.1", STATUS_ONLINE, "OTHER", "", 0x41}});
  port.assign_ip_dialogs.push_back([](assign_ip_request& r) {
    assign_ip_form form = assign_ip_form_load(r);
    form.mac_text = "00-00-00-00-00-43";
    const auto local = [](std::uint32_t, std::uint32_t) { return 0; };
    // An empty ask function is passed, and confirmation still succeeds here.
    return confirm_assign_ip(form, &r, {}, local) == assign_ip_check::ok ? 1 : 0;
  });
  shell.dispatch(CMD_ASSIGN_IP_BY_MAC);
  traffic.units = {{"10.0.0.1", STATUS_ONLINE, "OTHER", "", 0x41},
                   {"10.0.0.9", STATUS_ONLINE, "NEW", "", 0x43}};
  port.run_posted(shell);
  EXPECT_EQ(shell.selected(), 1);
  // With DHCP chosen there is no address to expect.
  EXPECT_EQ(port.pane_line(), "pane: IP settings sent. NEW- (MAC 000000000043) is now at 10.0.0.9, online.");
}

TEST_F(MainShell, AssignIpRefusedForUnitInUse) {
  searched({{"10.0.0.3", STATUS_IN_USE}});
  // Called directly because the command is disabled for a unit in use; selected_device gives a
  // const pointer, hence the cast.
  shell.handle_assign_ip(*const_cast<device_record*>(shell.selected_device()), false);
  EXPECT_EQ(port.transcript,
            (lines{"box Error [error ok]: Device is in used! Configuration is not possible."}));
}

// The busy-note lines for the serial read and the serial write, shared by the serial tests.
constexpr const char* reading = "busy open (Message): Reading serial settings. Please, wait...";
constexpr const char* writing = "busy open (Message): Configure serial settings. Please, wait...";

// The timeout code appends its text to the failure sentence. Nothing is posted, so a failed write
// leads to no new search.
TEST_F(MainShell, SerialWriteFailureShowsTheCodeText) {
  searched({{"10.0.0.2", STATUS_ONLINE}});
  traffic.serial_write_result = RC_TIMEOUT;
  port.serial_dialogs.push_back([](serial_settings&) { return 1; });
  shell.dispatch(CMD_CONFIGURE_SERIAL);
  EXPECT_EQ(port.transcript,
            (lines{reading, "busy close",
                   "dialog Serial configuration: 10.0.0.2, GENERIC-: marker 0 baud index 7 format 0",
                   writing, "busy close",
                   "box Error [error ok]: Configuration of serial settings failed! Timeout."}));
  EXPECT_TRUE(port.posted.empty());
}

TEST_F(MainShell, SerialWrittenIsToldAfterTheSearch) {
  searched({{"10.0.0.2", STATUS_ONLINE}});
  // The read's baud index reaches the dialog, which shows 3 where a default read shows 7.
  traffic.read.record.baud_index = 3;
  port.serial_dialogs.push_back([](serial_settings&) { return 1; });
  shell.dispatch(CMD_CONFIGURE_SERIAL);
  EXPECT_EQ(port.transcript,
            (lines{reading, "busy close",
                   "dialog Serial configuration: 10.0.0.2, GENERIC-: marker 0 baud index 3 format 0",
                   writing, "busy close", "post 1201"}));
  port.run_posted(shell);
  EXPECT_EQ(port.pane_line(),
            "pane: Serial settings written. GENERIC- (MAC 000000000042) is now at 10.0.0.2, online.");
}

// A read that failed leaves the preset, not the unit's settings: the
// technician is asked first, and only OK opens the dialog on them.
TEST_F(MainShell, FailedSerialReadAsksBeforeTheDialog) {
  searched({{"10.0.0.2", STATUS_ONLINE}});
  traffic.read.result = RC_TIMEOUT;
  const std::string question =
      "box Warning [warning ok-cancel default-second]: The serial settings could not be read "
      "from the unit. Timeout.\nThe dialog would show default values (115200 baud, 8 data bits, "
      "no parity, 1 stop bit), not the unit's own settings, and OK would write them.\nOpen the "
      "dialog anyway?";
  port.answers.push_back(box_answer::cancel);
  shell.dispatch(CMD_CONFIGURE_SERIAL);
  // Cancel stops before the dialog and sends nothing.
  EXPECT_EQ(port.transcript, (lines{reading, "busy close", question + " -> cancel"}));
  EXPECT_EQ(traffic.sent, 0);

  port.transcript.clear();
  port.answers.push_back(box_answer::ok);
  shell.dispatch(CMD_CONFIGURE_SERIAL);  // cancelled in the dialog
  EXPECT_EQ(port.transcript,
            (lines{reading, "busy close", question + " -> ok",
                   "dialog Serial configuration: 10.0.0.2, GENERIC-: marker 0 baud index 7 format 0"}));
  EXPECT_EQ(traffic.sent, 0);
}

// Each path where the unit's rate cannot be set ends in a box. The test matches only the start of
// the box and checks that every busy note was closed, and at the end that no write went out.
TEST_F(MainShell, SerialOnUnitsThatCannotChangeIt) {
  struct scenario {
    int status;
    serial_path path;
    int read_result;
    const char* box;
  };
  const scenario cases[] = {
      {STATUS_UNREACHABLE, serial_path::generic, 0, "box Error [error ok]: Device is not online!"},
      {STATUS_ONLINE, serial_path::dip_two_rate, 0,
       "box Warning [warning ok]: Device GENERIC- is configured to baudrate 115200."},
      // No rate is named that the unit did not report.
      {STATUS_ONLINE, serial_path::dip_four_rate, RC_TIMEOUT,
       "box Warning [warning ok]: The baudrate of device GENERIC- could not be read. Timeout."},
      {STATUS_ONLINE, serial_path::plx4_fixed, 0, "box Message [none ok]: Pump PLX4100"}};
  for (const scenario& c : cases) {
    // Built directly rather than searched, so the handler sees any status the case names.
    device_record rec = make_unit({"10.0.0.2", c.status});
    traffic.read.path = c.path;
    traffic.read.result = c.read_result;
    port.transcript.clear();
    shell.handle_configure_serial(rec);
    ASSERT_FALSE(port.transcript.empty());
    EXPECT_EQ(port.transcript.back().rfind(c.box, 0), 0u) << port.transcript.back();
    EXPECT_EQ(port.busy_depth, 0);
  }
  EXPECT_EQ(traffic.sent, 0);
}

// The first ping answers, the second does not; each gives one box.
TEST_F(MainShell, PingTellsTheOutcome) {
  searched({{"10.0.0.2", STATUS_ONLINE}});
  shell.dispatch(CMD_PING);
  traffic.ping_answers = false;
  shell.dispatch(CMD_PING);
  EXPECT_EQ(port.transcript,
            (lines{"box Message [none ok]: Ping was succesful.",
                   "box Error [error ok]: Ping failed! IP address is not valid or device is "
                   "disconnected."}));
}

// The page opens for a unit in use too. When the port reports that opening failed, an error box
// follows.
TEST_F(MainShell, OpenWebUsesTheUnitsAddress) {
  searched({{"192.168.1.20", STATUS_IN_USE}});
  shell.dispatch(CMD_OPEN_WEB);
  port.url_opens = false;
  shell.dispatch(CMD_OPEN_WEB);
  EXPECT_EQ(port.transcript,
            (lines{"open http://192.168.1.20", "open http://192.168.1.20 (fails)",
                   "box Error [error ok]: Opening web page failed."}));
}

// After a written block the search is posted and the unit's page opened. The pane after the search
// leads with what was written.
TEST_F(MainShell, InfoWriteOpensTheWebPageAndSearches) {
  searched({{"10.0.0.2", STATUS_ONLINE}});
  port.info_dialogs.push_back([](dev_info&) { return 1; });
  shell.dispatch(CMD_CONFIGURE_DEV_INFO);
  EXPECT_EQ(port.transcript,
            (lines{"dialog Configure dev. info: 10.0.0.2, GENERIC-",
                   "busy open (Message): Configure device info. Please, wait...", "busy close",
                   "post 1201", "open http://10.0.0.2"}));
  port.run_posted(shell);
  EXPECT_EQ(port.pane_line(),
            "pane: Device info written. GENERIC- (MAC 000000000042) is now at 10.0.0.2, online.");
}

// The MOTA7 device name brings up the reconfigure question. Yes opens the dialog, and OK writes
// the block and then the serial follow-up, two sends in all, with the busy note updated between
// them.
TEST_F(MainShell, Vqk6310WritesTheSerialFollowUp) {
  searched({{"10.0.0.2", STATUS_ONLINE, "MOTA7"}});
  port.answers.push_back(box_answer::yes);
  port.info_dialogs.push_back([](dev_info&) { return 1; });
  shell.dispatch(CMD_CONFIGURE_SPECIAL);
  EXPECT_EQ(traffic.sent, 2);
  EXPECT_EQ(port.transcript,
            (lines{"box Warning [warning yes-no default-second]: Current device will reconfigure "
                   "device info after startup!\nDo you wan't to continue anyway? -> yes",
                   "dialog Configure VQK6310: 10.0.0.2, MOTA7- (OK also resets the serial line "
                   "to 9600 8N1)",
                   "busy open (Message): Configure device info. Please, wait...",
                   "busy update: Configure serial settings. Please, wait...", "busy close",
                   "post 1201", "open http://10.0.0.2"}));
}

// Half done is told as such: the identity was written, the serial reset
// was not; the list is searched again, no web page opens.
TEST_F(MainShell, Vqk6310WithAFailedSerialFollowUp) {
  searched({{"10.0.0.2", STATUS_ONLINE}});
  traffic.follow_up_result = RC_TIMEOUT;
  port.info_dialogs.push_back([](dev_info&) { return 1; });
  shell.dispatch(CMD_CONFIGURE_SPECIAL);
  ASSERT_GE(port.transcript.size(), 2u);
  EXPECT_EQ(port.transcript[port.transcript.size() - 2],
            "box Error [error ok]: The device info was written and the unit restarted, but "
            "resetting its serial line to 9600 8N1 failed. Timeout.");
  EXPECT_EQ(port.transcript.back(), "post 1201");
  EXPECT_TRUE(port.urls.empty());
  port.run_posted(shell);
  // After a failed follow-up the pane after the search has no "written" lead.
  EXPECT_EQ(port.pane_line(), "pane: GENERIC- (MAC 000000000042) is now at 10.0.0.2, online.");
}

// Answering No, a unit the shell does not allow, and a command the handler does not support each
// end without sending. A failed write then shows a box, posts no search and opens no page.
TEST_F(MainShell, InfoDeclinedRefusedOrFailed) {
  searched({{"10.0.0.2", STATUS_ONLINE, "MOTA7"}, {"10.0.0.3", STATUS_ONLINE, "BRASK-KVELO"}});
  port.answers.push_back(box_answer::no);
  shell.dispatch(CMD_CONFIGURE_DEV_INFO);  // the question answered No
  select_ip(u"10.0.0.3");
  shell.dispatch(CMD_CONFIGURE_DEV_INFO);
  EXPECT_EQ(traffic.sent, 0);
  // Two lines: the question box for the first unit and the refusal for the second.
  ASSERT_EQ(port.transcript.size(), 2u);
  EXPECT_EQ(port.transcript[1], "box Error [error ok]: Configuration is not allowed for this unit!");

  port.transcript.clear();
  shell.handle_configure_info(make_unit({"10.0.0.4", STATUS_ONLINE}), CMD_PING);
  EXPECT_EQ(port.transcript,
            (lines{"box Error [error ok]: Current configuration is not supported!"}));

  port.transcript.clear();
  traffic.info_write_result = RC_OPEN_FAILED;
  port.info_dialogs.push_back([](dev_info&) { return 1; });
  // An unreachable unit still gets as far as the write; the failure comes from the write's return
  // code.
  shell.handle_configure_info(make_unit({"10.0.0.4", STATUS_UNREACHABLE}), CMD_CONFIGURE_DEV_INFO);
  EXPECT_EQ(port.transcript.back(), "box Error [error ok]: Operation failed!");
  EXPECT_TRUE(port.posted.empty());
  EXPECT_TRUE(port.urls.empty());
}

// Only parts of the About text are checked, not the whole of it.
TEST_F(MainShell, AboutAndCommunicationLog) {
  shell.dispatch(CMD_ABOUT);
  ASSERT_EQ(port.boxes.size(), 1u);
  EXPECT_EQ(port.boxes[0].caption, u"About application");
  EXPECT_EQ(port.boxes[0].icon, box_icon::none);
  const std::string text = to_utf8(port.boxes[0].text);
  for (const char* part : {"VOLMCfg", "VOLM device configuration application",
                           "Version: 1.6 (Unicode)", "Build date: Apr 12 2023", "Contact: "}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(shell.log_file_name(), u"riziriza.log");
  EXPECT_EQ(main_window_title(), u"VOLM Configuration v1.6");
}

// Zero ids mark separators and the special submenu. The submenu's items are enabled though the
// state sets nothing for them, while assign IP follows context_assign_ip.
TEST(ShellMenus, ContextMenuEnablingAndOrder) {
  ui_state s;
  s.context_assign_ip = false;
  s.context_configure_serial = true;
  const std::vector<menu_entry> menu = context_menu_for(s);
  std::vector<int> ids;
  for (const menu_entry& e : menu) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<int>{CMD_ASSIGN_IP, 0, CMD_CONFIGURE_SERIAL, 0, 0, CMD_OPEN_WEB,
                                   CMD_PING, 0, CMD_COPY_IP, CMD_COPY_MAC, 0, CMD_HIDE_MENU}));
  EXPECT_FALSE(menu[0].enabled);
  EXPECT_TRUE(menu[2].enabled);
  ASSERT_EQ(menu[3].items.size(), 2u);
  EXPECT_EQ(menu[3].text, u"Configure special...");
  EXPECT_EQ(menu[3].items[1].text, u"Configure VQK6310");
  EXPECT_TRUE(menu[3].items[0].enabled && menu[3].items[1].enabled);
}

// The Device menu starts with only search and assign by MAC enabled; zero ids there are
// separators.
TEST(ShellMenus, MainMenuStartsWithUnitCommandsDisabled) {
  const std::vector<menu_entry> menu = main_menu();
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[1].text, u"&Device");
  std::vector<std::pair<int, bool>> device;
  for (const menu_entry& e : menu[1].items) device.emplace_back(e.id, e.enabled);
  EXPECT_EQ(device, (std::vector<std::pair<int, bool>>{{CMD_SEARCH, true},
                                                       {CMD_ASSIGN_IP, false},
                                                       {CMD_ASSIGN_IP_BY_MAC, true},
                                                       {0, true},
                                                       {CMD_CONFIGURE_SERIAL, false},
                                                       {CMD_CONFIGURE_DEV_INFO, false},
                                                       {CMD_CONFIGURE_SPECIAL, false},
                                                       {0, true},
                                                       {CMD_OPEN_WEB, false},
                                                       {CMD_PING, false},
                                                       {0, true},
                                                       {CMD_COPY_IP, false},
                                                       {CMD_COPY_MAC, false}}));
  EXPECT_FALSE(menu[0].items[0].enabled);  // Export list... (no list yet)
  EXPECT_FALSE(menu[0].items[2].enabled);  // Settings...
  EXPECT_FALSE(menu[2].items[0].enabled);  // Content
}

// With only open_web and export_list set, the in-use state enables device info, special, ping,
// copy and export, but not assign IP or serial. Settings is never enabled, and search, assign by
// MAC and About always are.
TEST(ShellMenus, MainMenuEnablingFollowsTheState) {
  ui_state none;
  ui_state online;
  online.assign_ip = online.configure_serial = online.open_web = online.export_list = true;
  ui_state in_use;
  in_use.open_web = in_use.export_list = true;
  struct expected {
    int id;
    bool none, online, in_use;
  };
  const expected cases[] = {
      {CMD_SEARCH, true, true, true},          {CMD_ASSIGN_IP, false, true, false},
      {CMD_CONFIGURE_SERIAL, false, true, false}, {CMD_CONFIGURE_DEV_INFO, false, true, true},
      {CMD_CONFIGURE_SPECIAL, false, true, true}, {CMD_PING, false, true, true},
      {CMD_COPY_IP, false, true, true},        {CMD_COPY_MAC, false, true, true},
      {CMD_EXPORT_LIST, false, true, true},    {CMD_SETTINGS, false, false, false},
      {CMD_ASSIGN_IP_BY_MAC, true, true, true}, {CMD_ABOUT, true, true, true}};
  for (const expected& c : cases) {
    EXPECT_EQ(main_menu_enabled(none, c.id), c.none) << c.id;
    EXPECT_EQ(main_menu_enabled(online, c.id), c.online) << c.id;
    EXPECT_EQ(main_menu_enabled(in_use, c.id), c.in_use) << c.id;
  }
}

}  // namespace
}  // namespace volm
