// Helpers shared by the communication interface tests: a log switched on
// into a temporary directory for the life of one test, and record set-up.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "comm/comfce.h"
#include "comm/comfce_log.h"

namespace volm::test {

inline void copy_wide(char16_t* field, std::size_t capacity, const std::u16string& text) {
  const std::size_t n = text.copy(field, capacity - 1);
  field[n] = u'\0';
}

// Switches the log on into a fresh temporary directory and restores the
// defaults (switched off, not started) afterwards.
class scoped_temp_log {
 public:
  scoped_temp_log() {
    static std::atomic<int> serial{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("comfce_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(dir_);
    file_ = dir_ / "riziriza.log";
    comfce_log_set_file(file_.u16string().c_str());
    comfce_log_set_count(0);
    comfce_log_set_enabled(1);
  }
  scoped_temp_log(const scoped_temp_log&) = delete;
  scoped_temp_log& operator=(const scoped_temp_log&) = delete;
  ~scoped_temp_log() {
    comfce_log_set_enabled(0);
    comfce_log_set_file(nullptr);
    comfce_log_set_count(0);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // The lines after the title, the empty line and the column header.
  std::vector<std::string> lines() const {
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::vector<std::string> result;
    std::size_t at = 0;
    for (int skip = 0; skip < 3 && at != std::string::npos; ++skip) {
      at = text.find("\r\n", at);
      if (at != std::string::npos) at += 2;
    }
    while (at != std::string::npos && at < text.size()) {
      const std::size_t end = text.find("\r\n", at);
      if (end == std::string::npos) break;
      result.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return result;
  }

  // Tab-separated columns of a line.
  static std::vector<std::string> columns(const std::string& line) {
    std::vector<std::string> result;
    std::size_t at = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', at);
      result.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    return result;
  }

 private:
  std::filesystem::path dir_;
  std::filesystem::path file_;
};

}  // namespace volm::test
