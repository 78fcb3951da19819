#include "cli/search_command.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/device_rows.h"
#include "app/wide_format.h"
#include "cli/device_json.h"
#include "cli/device_table.h"
#include "protocol/device_record.h"
#include "support/translate.h"

namespace volm {
namespace {

struct list_deleter {
  void operator()(shared_list* l) const { list_destroy(l); }
};
using list_ptr = std::unique_ptr<shared_list, list_deleter>;

// A one-line spinner with the time left of the reply window, on a terminal
// only; it is wiped when the search ends so the result starts clean.
class progress_line {
 public:
  progress_line(std::FILE* err, unsigned window_ms) : err_(err) {
    if (!err_ || !isatty(fileno(err_))) return;
    thread_ = std::thread([this, window_ms] { run(window_ms); });
  }
  ~progress_line() {
    if (!thread_.joinable()) return;
    done_ = true;
    thread_.join();
    std::fprintf(err_, "\r\033[K");
    std::fflush(err_);
  }
  progress_line(const progress_line&) = delete;
  progress_line& operator=(const progress_line&) = delete;

 private:
  void run(unsigned window_ms) {
    const std::string note = to_utf8(
        tr_text("Searching devices. Please, wait...", u"Searching devices. Please, wait..."));
    static const char spin[] = "|/-\\";
    auto start = std::chrono::steady_clock::now();
    for (unsigned tick = 0; !done_; ++tick) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count();
      unsigned pct =
          window_ms ? static_cast<unsigned>(std::min<long long>(ms * 100 / window_ms, 100)) : 100;
      std::fprintf(err_, "\r%c %s %3u%%", spin[tick % 4], note.c_str(), pct);
      std::fflush(err_);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  std::FILE* err_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace

int run_search_command(const search_command_options& options, const search_config& config,
                       std::FILE* out, std::FILE* err) {
  list_ptr devices(list_create(device_record_traits));
  if (!devices) {
    std::fprintf(err, "volmctl: out of memory\n");
    return 1;
  }
  std::u16string pattern = from_utf8(options.name);
  int count;
  {
    progress_line progress(err, config.window_ms);
    count = device_search_with(devices.get(), options.name.empty() ? nullptr : pattern.c_str(),
                               options.filter.c_str(), config);
  }
  list_sort(devices.get(), 0);
  count = static_cast<int>(list_count(devices.get()));
  if (options.json) {
    std::fprintf(out, "%s\n", device_list_json(devices.get()).dump(2).c_str());
    return 0;
  }
  if (count > 0) {
    std::fputs(device_table(devices.get()).c_str(), out);
    std::fprintf(out, "%s\n", to_utf8(found_text(count)).c_str());
  } else {
    std::fprintf(out, "%s\n", to_utf8(no_device_advice_text()).c_str());
  }
  return 0;
}

}  // namespace volm
