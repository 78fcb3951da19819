#include "comm/comfce_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/check.h"
#include "platform/local_time.h"
#include "support/textconv.h"
#include "support/useful.h"

namespace volm {
namespace {

// The file is opened in binary mode and every line end is written out in
// full, so the file looks the same whichever platform wrote it.
constexpr const char* line_end = "\r\n";
constexpr const char16_t* default_file = u"riziriza.log";
// Characters of the host (Ethernet) or the port label (USB) shown.
constexpr std::size_t port_column_chars = 64;

struct log_state {
  std::mutex lock;
  int enabled = 0;
  std::u16string file = default_file;
  std::int32_t count = 0;
  std::string creator;
};

log_state& state() {
  static log_state s;
  return s;
}

struct free_deleter {
  void operator()(char* p) const { std::free(p); }
};
using malloced_text = std::unique_ptr<char, free_deleter>;

// Opens the log file; a path that cannot even be expressed on this platform
// is treated like one that cannot be opened.
std::ofstream open_log(const std::u16string& file, std::ios::openmode mode) {
  std::ofstream out;
  try {
    out.open(std::filesystem::path(file), mode | std::ios::binary);
  } catch (const std::exception&) {
    out.setstate(std::ios::failbit);
  }
  return out;
}

void write_header(const log_state& s) {
  std::ofstream out = open_log(s.file, std::ios::out | std::ios::trunc);
  if (!out) return;  // not fatal: the appending open below decides
  out << "Communication log file";
  if (!s.creator.empty()) out << " created by " << s.creator;
  out << line_end << line_end << "no.\terror\ttime & date\tport\tsend command\tresponse"
      << line_end;
}

// "hh:mm:ss.mmm dd.mm.yyyy" in local time.
std::string local_time_text() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto seconds_part = floor<seconds>(now);
  const auto millis = duration_cast<milliseconds>(now - seconds_part).count();
  const std::time_t t = system_clock::to_time_t(seconds_part);
  std::tm tm{};
  if (!local_time(t, &tm)) return "00:00:00.000 00.00.0000";
  char text[40];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d %02d.%02d.%04d", tm.tm_hour, tm.tm_min,
                tm.tm_sec, static_cast<int>(millis), tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  return text;
}

// At most max_chars characters of a NUL-terminated wide text, as UTF-8.
std::string wide_prefix_utf8(const char16_t* text, std::size_t capacity, std::size_t max_chars) {
  std::u16string prefix;
  for (std::size_t i = 0; i < capacity && i < max_chars && text[i] != u'\0'; ++i) {
    prefix.push_back(text[i]);
  }
  char utf8[port_column_chars * 3 + 1] = {};
  wide_to_utf8(prefix.c_str(), utf8, sizeof utf8);
  return utf8;
}

std::string port_column(const comfce_st* hC) {
  if (hC->type == COMFCE_ETHERNET) {
    return wide_prefix_utf8(hC->host, COMFCE_HOST_CHARS, port_column_chars) + ":" +
           std::to_string(hC->tcp_port);
  }
  if (hC->type == COMFCE_USB) {
    return wide_prefix_utf8(hC->port_name, COMFCE_PORT_NAME_CHARS, port_column_chars);
  }
  return "COM" + std::to_string(hC->com_port) + "/" + std::to_string(hC->baud);
}

// Escaped text or hexadecimal of the data; empty for no data.
std::string data_column(const comfce_st* hC, const void* data, std::uint32_t length) {
  if (data == nullptr || length == 0) return {};
  char* raw = nullptr;
  const auto count = static_cast<std::ptrdiff_t>(length);
  const int rc =
      hC->log_text == 1 ? escape_alloc(data, count, &raw) : hex_encode_alloc(data, count, &raw);
  const malloced_text text(raw);
  if (rc != 0 || !text) return {};
  return text.get();
}

}  // namespace

void comfce_log(const comfce_st* hC, int result, const void* sent, std::uint32_t sent_length,
                const void* received, std::uint32_t received_length) {
  VOLM_CHECK_NAMED(hC != nullptr, "hC");
  log_state& s = state();
  const std::lock_guard guard(s.lock);
  if (s.enabled == 0) return;

  const bool first_line = s.count == 0;
  if (first_line) s.count = 1;
  // Logging must never disturb the communication: running out of memory
  // while building a line only loses that line.
  try {
    if (first_line) write_header(s);
    std::ofstream out = open_log(s.file, std::ios::out | std::ios::app);
    if (!out) return;  // the line is lost and its number stays free

    const std::string line = std::to_string(s.count) + "\t" + (result != 0 ? "*" : "") +
                             std::to_string(result) + "\t" + local_time_text() + "\t" +
                             port_column(hC) + "\t" + data_column(hC, sent, sent_length) + "\t" +
                             data_column(hC, received, received_length) + line_end;
    ++s.count;
    out << line;
  } catch (const std::exception&) {
  }
}

int comfce_log_enabled() {
  log_state& s = state();
  const std::lock_guard guard(s.lock);
  return s.enabled;
}

void comfce_log_set_enabled(int enabled) {
  log_state& s = state();
  const std::lock_guard guard(s.lock);
  s.enabled = enabled;
}

std::u16string comfce_log_file() {
  log_state& s = state();
  const std::lock_guard guard(s.lock);
  return s.file;
}

void comfce_log_set_file(const char16_t* path) {
  std::u16string file = path != nullptr ? std::u16string(path) : std::u16string(default_file);
  if (file.size() > COMFCE_LOG_PATH_CHARS - 1) file.resize(COMFCE_LOG_PATH_CHARS - 1);
  log_state& s = state();
  const std::lock_guard guard(s.lock);
  s.file = std::move(file);
}

std::int32_t comfce_log_count() {
  log_state& s = state();
  const std::lock_guard guard(s.lock);
  return s.count;
}

void comfce_log_set_count(std::int32_t count) {
  log_state& s = state();
  const std::lock_guard guard(s.lock);
  s.count = count;
}

std::string comfce_log_creator() {
  log_state& s = state();
  const std::lock_guard guard(s.lock);
  return s.creator;
}

void comfce_log_set_creator(const char* creator) {
  std::string text = creator != nullptr ? creator : "";
  log_state& s = state();
  const std::lock_guard guard(s.lock);
  s.creator = std::move(text);
}

}  // namespace volm
