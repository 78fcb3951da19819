// The transaction log: file layout, line format, data renderings, port
// columns, the line counter and lost lines. Every test writes into a
// directory of its own under the system's temporary directory.
#include "comm/comfce_log.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "comm/comfce.h"

namespace volm {
namespace {

namespace fs = std::filesystem;

const std::string header =
    "Communication log file\r\n\r\nno.\terror\ttime & date\tport\tsend command\tresponse\r\n";
// hh:mm:ss.mmm dd.mm.yyyy
const std::string time_pattern = R"(\d{2}:\d{2}:\d{2}\.\d{3} \d{2}\.\d{2}\.\d{4})";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void copy_wide(char16_t* field, std::size_t capacity, const std::u16string& text) {
  const std::size_t n = text.copy(field, capacity - 1);
  field[n] = u'\0';
}

comfce_st ethernet_record(const std::u16string& host, std::uint32_t port, int log_text) {
  comfce_st c{};
  c.type = COMFCE_ETHERNET;
  copy_wide(c.host, COMFCE_HOST_CHARS, host);
  c.tcp_port = port;
  c.log_text = log_text;
  return c;
}

// Points the log at a fresh temporary directory, switched on and not yet
// started, and puts the defaults back afterwards.
class ComfceLog : public ::testing::Test {
 protected:
  // Each test gets its own directory, named from the process id and a counter shared by all tests
  // in the process. Concurrent test processes and repeated tests therefore never share a log file.
  void SetUp() override {
    static std::atomic<int> serial{0};
    dir_ = fs::temp_directory_path() /
           ("comfce_log_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    fs::create_directories(dir_);
    file_ = dir_ / "riziriza.log";
    comfce_log_set_file(file_.u16string().c_str());
    // The count holds the number the next line will get, and 0 means no run has started yet. With
    // 0, the next logged line truncates the file and writes the header before its own line.
    comfce_log_set_count(0);
    comfce_log_set_creator(nullptr);
    comfce_log_set_enabled(1);
  }
  // This puts back the default file name and the switched-off state so that later tests start from
  // the defaults. It passes an error_code to remove_all so that a failed cleanup cannot throw out
  // of TearDown.
  void TearDown() override {
    comfce_log_set_enabled(0);
    comfce_log_set_file(nullptr);
    comfce_log_set_count(0);
    comfce_log_set_creator(nullptr);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // This requires the header at the very start of the file, then splits the rest on CRLF. A
  // trailing fragment without CRLF counts as a failure. A header mismatch yields no lines at all.
  std::vector<std::string> lines_after_header() {
    const std::string text = read_file(file_);
    std::vector<std::string> lines;
    if (text.compare(0, header.size(), header) != 0) {
      ADD_FAILURE() << "file does not start with the header: " << text;
      return lines;
    }
    std::size_t at = header.size();
    while (at < text.size()) {
      const std::size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        ADD_FAILURE() << "unterminated line: " << text.substr(at);
        break;
      }
      lines.push_back(text.substr(at, end - at));
      // This steps over the two bytes of the CRLF that ended the line.
      at = end + 2;
    }
    return lines;
  }

  // The single line after the header, for tests that log once.
  std::string only_line() {
    const std::vector<std::string> lines = lines_after_header();
    if (lines.size() != 1) {
      ADD_FAILURE() << "expected one line, got " << lines.size();
      return {};
    }
    return lines[0];
  }

  fs::path dir_;
  fs::path file_;
};

TEST_F(ComfceLog, IsSwitchedOffByDefaultWithTheDefaultFileName) {
  // Passing nullptr resets the file name to its default, undoing SetUp, so the assertions see the
  // state a fresh process would start with.
  comfce_log_set_file(nullptr);
  comfce_log_set_enabled(0);
  EXPECT_EQ(comfce_log_file(), u"riziriza.log");
  EXPECT_EQ(comfce_log_enabled(), 0);
  EXPECT_EQ(comfce_log_creator(), "");
}

TEST_F(ComfceLog, FirstLineOfARunWritesTitleEmptyLineHeaderAndLineOne) {
  const comfce_st c = ethernet_record(u"192.168.1.5", 10001, 1);
  // Both data columns use the escaped text rendering, because log_text is 1.
  comfce_log(&c, 0, "#DTr\n", 5, "DTr\n", 4);

  const std::string text = read_file(file_);
  // The logged column holds the two characters backslash and n. In the regex that is an escaped
  // backslash, so the C++ literal needs four backslashes.
  const std::regex expected(header + "1\t0\t" + time_pattern +
                            "\t192\\.168\\.1\\.5:10001\t#DTr\\\\n\tDTr\\\\n\r\n");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
  // One line has been written, so the count is now 2: the number for the next line.
  EXPECT_EQ(comfce_log_count(), 2);
}

TEST_F(ComfceLog, LaterLinesAreAppendedAndNumbered) {
  const comfce_st c = ethernet_record(u"127.0.0.1", 10001, 1);
  comfce_log(&c, 0, "a", 1, "b", 1);
  // A nonzero error is shown starred, so 1460 becomes "*1460", while success stays a plain "0". A
  // failed line still uses up its number.
  comfce_log(&c, 1460, "c", 1, nullptr, 0);
  comfce_log(&c, 0, "d", 1, "e", 1);

  const std::vector<std::string> lines = lines_after_header();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 4), "1\t0\t");
  EXPECT_EQ(lines[1].substr(0, 8), "2\t*1460\t");
  EXPECT_EQ(lines[2].substr(0, 4), "3\t0\t");
  EXPECT_EQ(comfce_log_count(), 4);
}

TEST_F(ComfceLog, FirstLineOfARunTruncatesAnEarlierFile) {
  {
    // This leaves text from an earlier run in the file so the test can show that the first line of
    // a new run truncates it.
    std::ofstream old(file_, std::ios::binary);
    old << "left over from an earlier run\r\n";
  }
  const comfce_st c = ethernet_record(u"127.0.0.1", 10001, 1);
  comfce_log(&c, 0, "x", 1, "y", 1);
  EXPECT_EQ(read_file(file_).find("left over"), std::string::npos);
  EXPECT_EQ(only_line().substr(0, 4), "1\t0\t");
}

TEST_F(ComfceLog, CreatorFollowsTheTitle) {
  // The creator is inserted into the title as " created by <creator>", before the empty line and
  // the column names.
  comfce_log_set_creator("volmctl 1.6");
  const comfce_st c = ethernet_record(u"127.0.0.1", 10001, 1);
  comfce_log(&c, 0, "x", 1, "y", 1);
  const std::string text = read_file(file_);
  EXPECT_EQ(text.rfind("Communication log file created by volmctl 1.6\r\n\r\nno.\terror\t", 0), 0u)
      << text;
}

TEST_F(ComfceLog, FailedWriteShowsTheStarredErrorAndAnEmptyResponse) {
  const comfce_st c = ethernet_record(u"192.168.1.5", 10001, 1);
  // A null response with length 0 leaves the response column empty, so the line ends with the tab
  // before it.
  comfce_log(&c, 1460, "#DTr\n", 5, nullptr, 0);
  const std::regex expected("1\t\\*1460\t" + time_pattern +
                            "\t192\\.168\\.1\\.5:10001\t#DTr\\\\n\t");
  const std::string line = only_line();
  EXPECT_TRUE(std::regex_match(line, expected)) << line;
}

TEST_F(ComfceLog, ZeroLengthDataGivesAnEmptyColumn) {
  const comfce_st c = ethernet_record(u"127.0.0.1", 1, 0);
  // Only the lengths count here: the pointers are non-null, yet both columns come out empty. The
  // line therefore ends in two tabs.
  comfce_log(&c, 0, "abc", 0, "def", 0);
  const std::string line = only_line();
  EXPECT_EQ(line.substr(line.size() - 2), "\t\t") << line;
}

// --- data renderings ---

struct rendering_case {
  const char* name;
  std::int32_t log_text;
  std::string data;
  std::string column;
};

void PrintTo(const rendering_case& c, std::ostream* os) { *os << c.name; }

class ComfceLogRendering : public ComfceLog,
                           public ::testing::WithParamInterface<rendering_case> {};

TEST_P(ComfceLogRendering, SentAndReceivedColumnsUseTheRecordsRendering) {
  const rendering_case& rc = GetParam();
  const comfce_st c = ethernet_record(u"127.0.0.1", 10001, rc.log_text);
  const auto length = static_cast<std::uint32_t>(rc.data.size());
  // The same bytes go in as sent and received, so both columns must show the same rendering. Only
  // the line's tail is compared, which makes the number and time irrelevant.
  comfce_log(&c, 0, rc.data.data(), length, rc.data.data(), length);
  const std::string line = only_line();
  const std::string columns = "\t127.0.0.1:10001\t" + rc.column + "\t" + rc.column;
  ASSERT_GE(line.size(), columns.size()) << line;
  EXPECT_EQ(line.substr(line.size() - columns.size()), columns) << line;
}

// With log_text 1, bytes get C-style escapes, and bytes from 0x7F up pass unchanged. Any other
// value gives upper-case hex with no separators, for example "A\n" becomes "410A".
INSTANTIATE_TEST_SUITE_P(
    Cases, ComfceLogRendering,
    ::testing::Values(
        rendering_case{"TabAndControlByteEscaped", 1, "a\tb\x01", "a\\tb\\x01"},
        rendering_case{"ShortEscapes", 1, std::string("\a\b\n\v\f\r", 6), "\\a\\b\\n\\v\\f\\r"},
        rendering_case{"QuotesAndBackslash", 1, "\"'\\", "\\\"\\'\\\\"},
        rendering_case{"HighBytesUnchanged", 1, "\x7F\xFF", "\x7F\xFF"},
        rendering_case{"NulByteEscaped", 1, std::string("A\0B", 3), "A\\x00B"},
        rendering_case{"HexOfThreeBytes", 0, std::string("\x00\xFF\x7E", 3), "00FF7E"},
        rendering_case{"HexUpperCase", 0, "A\n", "410A"},
        rendering_case{"AnyOtherLogTextIsHex", 2, "A\n", "410A"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// --- port columns ---

struct port_case {
  const char* name;
  comfce_st record;
  std::string column;
};

void PrintTo(const port_case& c, std::ostream* os) { *os << c.name; }

// Only port_name appears in a USB column; com_port and baud are set but never shown.
comfce_st usb_record() {
  comfce_st c{};
  c.type = COMFCE_USB;
  c.com_port = 4;
  c.baud = 115200;
  copy_wide(c.port_name, COMFCE_PORT_NAME_CHARS, u"USB");
  return c;
}

comfce_st serial_record(std::int32_t type, std::int32_t port, std::int32_t baud) {
  comfce_st c{};
  c.type = type;
  c.com_port = port;
  c.baud = baud;
  // The name "ignored" must not appear in the output. This shows that a serial column is built
  // only from com_port and baud, for example 3 and 9600 give "COM3/9600".
  copy_wide(c.port_name, COMFCE_PORT_NAME_CHARS, u"ignored");
  return c;
}

class ComfceLogPort : public ComfceLog, public ::testing::WithParamInterface<port_case> {};

TEST_P(ComfceLogPort, PortColumnFollowsTheMedium) {
  const port_case& pc = GetParam();
  // With no data, the line ends in two tabs, so the group captured between the time and those tabs
  // is exactly the port column.
  comfce_log(&pc.record, 0, nullptr, 0, nullptr, 0);
  const std::regex expected("1\t0\t" + time_pattern + "\t(.*)\t\t");
  std::smatch match;
  const std::string line = only_line();
  ASSERT_TRUE(std::regex_match(line, match, expected)) << line;
  EXPECT_EQ(match[1].str(), pc.column);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComfceLogPort,
    ::testing::Values(
        port_case{"Ethernet", ethernet_record(u"192.168.1.5", 10001, 1), "192.168.1.5:10001"},
        port_case{"EthernetHostCutAt64", ethernet_record(std::u16string(70, u'h'), 7, 1),
                  std::string(64, 'h') + ":7"},
        port_case{"Usb", usb_record(), "USB"},
        port_case{"SerialCom3", serial_record(0, 3, 9600), "COM3/9600"},
        port_case{"AnyOtherTypeIsSerial", serial_record(5, 12, 115200), "COM12/115200"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// --- switched off, lost lines ---

TEST_F(ComfceLog, SwitchedOffWritesNothingAndDoesNotStartTheFile) {
  // While switched off, nothing is written, no file is created and the count stays 0. The run is
  // not started, so the next enabled line would still truncate the file.
  comfce_log_set_enabled(0);
  const comfce_st c = ethernet_record(u"127.0.0.1", 10001, 1);
  comfce_log(&c, 0, "x", 1, "y", 1);
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_EQ(comfce_log_count(), 0);
}

TEST_F(ComfceLog, FileThatCannotBeOpenedLosesTheLineWithoutUsingItsNumber) {
  // The parent directory does not exist, so every attempt to open this path fails.
  const fs::path unreachable = dir_ / "missing" / "riziriza.log";
  comfce_log_set_file(unreachable.u16string().c_str());
  const comfce_st c = ethernet_record(u"127.0.0.1", 10001, 1);
  comfce_log(&c, 0, "x", 1, "y", 1);
  comfce_log(&c, 0, "x", 1, "y", 1);
  // A count of 1 after two failed lines shows that the first failure started the run, yet neither
  // line consumed a number.
  EXPECT_FALSE(fs::exists(unreachable));
  // The run has started (no second truncation), but no line was written.
  EXPECT_EQ(comfce_log_count(), 1);

  // Once the file can be opened the next line takes the free number 1.
  comfce_log_set_file(file_.u16string().c_str());
  // The run has already started, so the new file gets no header: the line numbered 1 is at offset
  // 0.
  comfce_log(&c, 0, "x", 1, "y", 1);
  EXPECT_EQ(read_file(file_).substr(0, 4), "1\t0\t");
  EXPECT_EQ(comfce_log_count(), 2);
}

// 4 threads log 40 lines each. With exactly 160 lines and no number seen twice, every number from
// 1 to 160 is used exactly once. The content check on each line shows that lines from different
// threads were not interleaved.
TEST_F(ComfceLog, ConcurrentLoggersGetEveryNumberExactlyOnce) {
  constexpr int threads = 4;
  constexpr int per_thread = 40;
  std::vector<std::thread> loggers;
  for (int t = 0; t < threads; ++t) {
    loggers.emplace_back([] {
      const comfce_st c = ethernet_record(u"127.0.0.1", 10001, 1);
      for (int i = 0; i < per_thread; ++i) comfce_log(&c, 0, "ping\n", 5, "pong\n", 5);
    });
  }
  for (std::thread& t : loggers) t.join();

  const std::vector<std::string> lines = lines_after_header();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * per_thread));
  // The vector has one slot more than there are lines so it can be indexed by line number
  // directly; index 0 stays unused.
  std::vector<bool> seen(lines.size() + 1, false);
  for (const std::string& line : lines) {
    const std::size_t number = std::stoul(line.substr(0, line.find('\t')));
    ASSERT_TRUE(number >= 1 && number <= lines.size()) << line;
    EXPECT_FALSE(seen[number]) << "number used twice: " << number;
    seen[number] = true;
    EXPECT_NE(line.find("\tping\\n\tpong\\n"), std::string::npos) << line;
  }
}

TEST_F(ComfceLog, OverlongFilePathIsCutToTheLimit) {
  const std::u16string overlong(400, u'x');
  comfce_log_set_file(overlong.c_str());
  // A 400-character path is stored as COMFCE_LOG_PATH_CHARS - 1 characters, which leaves room for
  // the terminator.
  EXPECT_EQ(comfce_log_file().size(), COMFCE_LOG_PATH_CHARS - 1);
}

}  // namespace
}  // namespace volm
