// The list for a fleet without a toolkit: the filter's matching, the sort
// keys, the CSV rows, and the shell keeping its sort, filter and selected
// unit across searches, copying and exporting.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "app/device_csv.h"
#include "app/device_rows.h"
#include "app/device_view_order.h"
#include "app/list_texts.h"
#include "app/main_shell.h"
#include "app/shell_commands.h"
#include "common/scripted_port.h"

namespace volm {
namespace {

namespace uo = unit_info_offset;
namespace io = dev_info_offset;

// One unit as a test describes it. The defaults are an online unit named PUMP with serial SN1.
struct unit {
  const char* ip;
  std::uint8_t mac_last;
  int status = STATUS_ONLINE;
  const char* device_name = "PUMP";
  const char* serial = "SN1";
};

// Writes a reply payload at the unit and device info offsets and decodes it with
// device_record_from_reply, so the record takes the same path as a real reply. The firmware bytes
// 0x37 and 0x06 show as 637 in the CSV row.
device_record make(const unit& u) {
  std::uint8_t payload[UNIT_INFO_SIZE] = {};
  std::memcpy(payload + uo::family, "KVELO5", 6);
  std::memcpy(payload + uo::ident + io::device_name, u.device_name,
              std::min<std::size_t>(std::strlen(u.device_name), DEVICE_NAME_WIDTH));
  std::memcpy(payload + uo::ident + io::model, "TW9", 3);
  std::memcpy(payload + uo::ident + io::oem_name, "ACME", 4);
  std::memcpy(payload + uo::ident + io::serial_number, u.serial, std::strlen(u.serial));
  payload[uo::ident + io::firmware] = 0x37;
  payload[uo::ident + io::firmware + 1] = 0x06;
  const std::uint8_t mac[] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, u.mac_last};
  std::memcpy(payload + uo::mac, mac, 6);
  payload[uo::serial + 1] = 7;  // 115200
  unsigned a = 0, b = 0, c = 0, d = 0;
  // On malformed address text the unread parts stay 0.
  std::sscanf(u.ip, "%u.%u.%u.%u", &a, &b, &c, &d);
  const unsigned cur[] = {a, b, c, d, 255, 255, 255, 0, a, b, c, 1};
  for (std::size_t i = 0; i < 12; ++i) payload[uo::cur_ip + i] = static_cast<std::uint8_t>(cur[i]);
  device_record rec;
  device_record_from_reply(&rec, payload, u.ip, "10.0.0.1");
  rec.status = u.status;
  return rec;
}

// Builds a list of decoded units and sorts it by column 0, the address text, which is the order a
// search leaves.
struct filled_list {
  device_list list = make_device_list();
  explicit filled_list(const std::vector<unit>& units) {
    for (const unit& u : units) {
      const device_record rec = make(u);
      list_append(list.get(), &rec);
    }
    list_sort(list.get(), 0);  // by address text, as a search leaves it
  }
  // Maps row indices from visible_order to address texts, so orders can be compared as readable
  // lists.
  std::vector<std::string> ips(const std::vector<long>& order) const {
    std::vector<std::string> out;
    for (long r : order) out.push_back(to_utf8(device_at(list.get(), r)->ip_text));
    return out;
  }
};

TEST(ListFilter, MatchesAddressMacNameIdAndNote) {
  const device_record rec = make({"10.200.1.20", 0x5E, STATUS_UNREACHABLE});
  struct filter_case {
    const char16_t* filter;
    bool matches;
  };
  const filter_case cases[] = {
      {u"", true},
      {u"   ", true},
      {u"10.200.1", true},
      {u" 10.200.1.20 ", true},
      {u"10.200.2", false},
      {u"001A2B3C4D5E", true},
      {u"00:1a:2b:3c:4d:5e", true},
      {u"00-1A-2B", true},
      {u"001a.2b3c.4d5e", true},
      {u"3c:4d", true},
      {u"4D5E", true},
      {u"00:1a:2b:3c:4d:5f", false},
      {u"001a.2b", true},   // a group still being typed
      {u"00.1a", false},    // dots between pairs are no MAC notation
      {u"pump", true},      // the name
      {u"acme-tw9", true},  // the ID
      {u"(sn:sn1)", true},
      {u"unreachable", true},  // the note
      {u"static ip", true},
      {u"dhcp", false},
      {u"zzz", false},
  };
  for (const filter_case& c : cases) {
    // Matching ignores case and surrounding spaces. A MAC may be given with colons, dashes or
    // dotted groups of four, and a partial group also matches. The name, the ID and the note text
    // match too, but dots between pairs do not count as MAC notation.
    EXPECT_EQ(unit_matches_filter(rec, c.filter), c.matches) << to_utf8(c.filter);
  }
}

TEST(ListOrder, IpSortsByNumberAndEveryColumnIsStable) {
  const filled_list l({{"10.0.0.10", 1, STATUS_IN_USE},
                       {"10.0.0.9", 2},
                       {"192.168.1.2", 3, STATUS_UNREACHABLE},
                       {"10.0.0.100", 4}});
  // The search's own order: by address text.
  EXPECT_EQ(l.ips(visible_order(l.list.get(), {})),
            (std::vector<std::string>{"10.0.0.10", "10.0.0.100", "10.0.0.9", "192.168.1.2"}));
  EXPECT_EQ(l.ips(visible_order(l.list.get(), {1, false, u""})),
            (std::vector<std::string>{"10.0.0.9", "10.0.0.10", "10.0.0.100", "192.168.1.2"}));
  EXPECT_EQ(l.ips(visible_order(l.list.get(), {1, true, u""})),
            (std::vector<std::string>{"192.168.1.2", "10.0.0.100", "10.0.0.10", "10.0.0.9"}));
  EXPECT_EQ(l.ips(visible_order(l.list.get(), {0, true, u""})),
            (std::vector<std::string>{"192.168.1.2", "10.0.0.9", "10.0.0.100", "10.0.0.10"}));
  // MAC by its digits.
  EXPECT_EQ(l.ips(visible_order(l.list.get(), {2, false, u""})),
            (std::vector<std::string>{"10.0.0.10", "10.0.0.9", "192.168.1.2", "10.0.0.100"}));
  // Note: online, in use, unreachable; equal notes keep the search order.
  EXPECT_EQ(l.ips(visible_order(l.list.get(), {4, false, u""})),
            (std::vector<std::string>{"10.0.0.100", "10.0.0.9", "10.0.0.10", "192.168.1.2"}));
  // Sort and filter together.
  EXPECT_EQ(l.ips(visible_order(l.list.get(), {1, false, u"10.0.0.1"})),
            (std::vector<std::string>{"10.0.0.10", "10.0.0.100"}));
}

TEST(DeviceCsv, FieldsAreQuotedAsRfc4180Says) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"lf\nonly", "\"lf\nonly\""},
  };
  // A field is quoted when it holds a comma, a quote, CR or LF, and inner quotes are doubled.
  // Empty and plain fields stay bare.
  for (const auto& [in, out] : cases) EXPECT_EQ(csv_field(in), out) << in;
}

TEST(DeviceCsv, HeaderAndRow) {
  EXPECT_EQ(device_csv_header(),
            "ip,mac,status,status_text,name,id,family,device_name,model,oem_name,serial_number,"
            "firmware,dhcp,mask,gateway,baud,local_addr\r\n");
  // Status 1 is online. The name column joins device name and model, and every row ends with CRLF.
  // DHCP is false because the DHCP byte was left at zero.
  EXPECT_EQ(device_csv_row(make({"10.0.0.9", 0x5E})),
            "10.0.0.9,001A2B3C4D5E,1,Online,PUMP-TW9,ACME-TW9 (SN:SN1),KVELO5,PUMP,TW9,ACME,SN1,637,"
            "false,255.255.255.0,10.0.0.1,115200,10.0.0.1\r\n");
}

// A unit's texts are data: a comma or quote stays in its field, and a
// spreadsheet never runs one as a formula.
TEST(DeviceCsv, HostileUnitTextsStayData) {
  // The name is cut to its first 16 bytes and gets a leading apostrophe. The serial holds a comma
  // and a quote.
  const std::string row = device_csv_row(make({"10.0.0.9", 1, STATUS_ONLINE, "=cmd|' /C calc'!A0", "a,\"b"}));
  EXPECT_NE(row.find(",'=cmd|' /C calc'!,"), std::string::npos) << row;  // 16 bytes kept
  EXPECT_NE(row.find(",\"a,\"\"b\","), std::string::npos) << row;
  // The only newline is the one in the final CRLF, so no field broke the row apart.
  EXPECT_EQ(row.find('\n'), row.size() - 1);
  // Texts starting with plus, minus or at also get the apostrophe.
  for (const char* start : {"+1", "-1", "@SUM(A1)"}) {
    const std::string r = device_csv_row(make({"10.0.0.9", 1, STATUS_ONLINE, start}));
    EXPECT_NE(r.find(std::string(",'") + start), std::string::npos) << r;
  }
}

// ---------------------------------------------------------------------------
// The shell with the list's sort and filter

class ShellList : public ::testing::Test {
 protected:
  // Resets class-wide first-show state before each test, so one test's shell cannot change what
  // the next one sees.
  void SetUp() override { main_shell::reset_first_show_for_tests(); }

  shell_ops ops() {
    shell_ops o;
    // Rebuilds the list from units on every search, so a test can change units between dispatches.
    // It returns the count as the search result.
    o.search = [this](shared_list* list) {
      list_clear(list);
      for (const unit& u : units) {
        const device_record rec = make(u);
        list_append(list, &rec);
      }
      return static_cast<int>(units.size());
    };
    return o;
  }
  std::vector<std::string> shown_ips() const {
    std::vector<std::string> ips;
    for (const device_row& r : port.rows) ips.push_back(to_utf8(r.ip));
    return ips;
  }

  std::vector<unit> units = {{"10.0.0.10", 1}, {"10.0.0.9", 2}, {"10.0.0.100", 3}};
  scripted_port port;
  // Declared after port and units, so both exist when the shell is built and its search runs.
  main_shell shell{port, ops()};
};

TEST_F(ShellList, SortStaysAcrossSearchesAndTheUnitStaysSelected) {
  shell.dispatch(CMD_SEARCH);
  EXPECT_EQ(shown_ips(), (std::vector<std::string>{"10.0.0.10", "10.0.0.100", "10.0.0.9"}));
  // Row 2 of the search's text order is 10.0.0.9.
  shell.selection_changed(2);  // 10.0.0.9
  shell.set_view({1, false, u""});
  EXPECT_EQ(shown_ips(), (std::vector<std::string>{"10.0.0.9", "10.0.0.10", "10.0.0.100"}));
  EXPECT_EQ(port.selected_row, 0);  // still 10.0.0.9
  EXPECT_EQ(to_utf8(shell.selected_device()->ip_text), "10.0.0.9");
  // Row numbers are the search positions.
  EXPECT_EQ(port.rows[0].number, u"3");

  // A new search rebuilds the list, and the numeric sort chosen earlier is applied to the new
  // result.
  units.push_back({"10.0.0.50", 4});
  shell.dispatch(CMD_SEARCH);
  EXPECT_EQ(shown_ips(),
            (std::vector<std::string>{"10.0.0.9", "10.0.0.10", "10.0.0.50", "10.0.0.100"}));
  EXPECT_EQ(port.selected_row, 0);  // the first row as shown
}

TEST_F(ShellList, FilterHidesUnitsAndSaysHowMany) {
  shell.dispatch(CMD_SEARCH);
  shell.selection_changed(0);  // 10.0.0.10
  shell.set_view({SORT_NONE, false, u"10.0.0.1"});
  EXPECT_EQ(shown_ips(), (std::vector<std::string>{"10.0.0.10", "10.0.0.100"}));
  EXPECT_EQ(port.selected_row, 0);
  // The detail counts the rows shown against all units, while the status bar still counts
  // everything found.
  EXPECT_EQ(port.state.status_detail, u"2 of 3 shown");
  EXPECT_EQ(port.state.status_bar, u"Found: 3");
  // The selected unit filtered away: nothing selected, nothing to act on.
  shell.set_view({SORT_NONE, false, u"10.0.0.9"});
  // With the selected unit hidden, the selection becomes -1 and no row is selected.
  EXPECT_EQ(port.selected_row, -1);
  EXPECT_EQ(shell.selected_device(), nullptr);
  EXPECT_FALSE(port.state.assign_ip);
  shell.selection_changed(0);
  EXPECT_EQ(to_utf8(shell.selected_device()->ip_text), "10.0.0.9");
  // An empty view removes the filter and clears the detail text.
  shell.set_view({});
  EXPECT_EQ(port.state.status_detail, u"");
}

TEST_F(ShellList, SearchShowsItsProgressAndClearsIt) {
  shell.dispatch(CMD_SEARCH);
  ASSERT_GE(port.progress.size(), 2u);
  EXPECT_EQ(port.progress.front(), u"Searching: 3 s left");
  EXPECT_EQ(port.progress.back(), u"");
  // 900 ms are left of a 3000 ms window, which shows as 1 s, so the count rounds up. Once the
  // whole window has passed, the text switches to the testing phase.
  EXPECT_EQ(search_progress_text(2100, 3000), u"Searching: 1 s left");
  EXPECT_EQ(search_progress_text(3000, 3000), u"Testing the units that answered...");
}

TEST(SearchProgress, CountsTheUnitsHeardDuringTheWindow) {
  EXPECT_EQ(search_progress_text(0, 3000, 0), u"Searching: 3 s left, 0 unit(s) heard");
  EXPECT_EQ(search_progress_text(2100, 3000, 17), u"Searching: 1 s left, 17 unit(s) heard");
  EXPECT_EQ(search_progress_text(3000, 3000, 17), u"Testing the units that answered...");
}

TEST_F(ShellList, SearchProgressNamesTheUnitsHeardWhenTheSearchCounts) {
  std::size_t heard = 5;
  shell_ops counting = ops();
  // With units_heard set, every progress line names the current count.
  counting.units_heard = [&heard] { return heard; };
  main_shell counted(port, counting);
  // Clears the progress lines so only the second shell's lines are checked.
  port.progress.clear();
  counted.dispatch(CMD_SEARCH);
  ASSERT_GE(port.progress.size(), 2u);
  EXPECT_EQ(port.progress.front(), u"Searching: 3 s left, 5 unit(s) heard");
}

TEST_F(ShellList, CopyIpAndMacOfTheSelectedUnit) {
  shell.dispatch(CMD_SEARCH);
  shell.selection_changed(2);
  shell.dispatch(CMD_COPY_IP);
  EXPECT_EQ(port.clipboard, u"10.0.0.9");
  EXPECT_EQ(port.state.pane, u"10.0.0.9 copied to the clipboard.");
  shell.dispatch(CMD_COPY_MAC);
  // The copied MAC is uppercase with no separators, and its last byte is this unit's mac_last of
  // 2.
  EXPECT_EQ(port.clipboard, u"001A2B3C4D02");
  shell.selection_changed(-1);
  port.clipboard.clear();
  shell.dispatch(CMD_COPY_IP);
  // With nothing selected, copying does nothing to the clipboard.
  EXPECT_EQ(port.clipboard, u"");
}

TEST_F(ShellList, ExportWritesTheShownUnits) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("volm_export_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "units.csv";
  shell.dispatch(CMD_SEARCH);
  shell.set_view({1, true, u"10.0.0.1"});

  // No export_file has been set yet, so the chooser gives no file.
  shell.dispatch(CMD_EXPORT_LIST);  // cancelled in the chooser
  EXPECT_FALSE(std::filesystem::exists(file));

  port.export_file = file.u16string();
  shell.dispatch(CMD_EXPORT_LIST);
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Only the two rows still shown are written, in their shown order: descending by number with the
  // filter applied.
  EXPECT_EQ(text.str(), device_csv_header() + device_csv_row(make({"10.0.0.100", 3})) +
                            device_csv_row(make({"10.0.0.10", 1})));
  EXPECT_EQ(port.state.pane, u"2 unit(s) exported to " + file.u16string() + u".");

  // A folder cannot be written as a file: said so, nothing claimed.
  port.export_file = dir.u16string();
  shell.dispatch(CMD_EXPORT_LIST);
  ASSERT_FALSE(port.boxes.empty());
  // Writing to a folder fails and is reported in a box, and nothing claims that any unit was
  // exported.
  EXPECT_EQ(port.boxes.back().text, u"The list could not be written to " + dir.u16string() + u".");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace volm
