#include "platform/url_open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace volm {
namespace {

constexpr const char* OPENER = "xdg-open";
constexpr int POLL_STEP_MS = 10;

// The spawn attributes and file actions, released on every way out.
class spawn_setup {
 public:
  spawn_setup() {
    attr_ok_ = posix_spawnattr_init(&attr_) == 0;
    actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
  }
  ~spawn_setup() {
    if (attr_ok_) posix_spawnattr_destroy(&attr_);
    if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  spawn_setup(const spawn_setup&) = delete;
  spawn_setup& operator=(const spawn_setup&) = delete;

  // The opener gets a session of its own (it must not die with our terminal)
  // and no input from ours; its output still goes where ours goes.
  bool prepare() {
    if (!attr_ok_ || !actions_ok_) return false;
    if (posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSID) != 0) return false;
    return posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0;
  }
  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_{};
  posix_spawn_file_actions_t actions_{};
  bool attr_ok_ = false;
  bool actions_ok_ = false;
};

// An empty PATH would make the lookup try the working directory.
bool path_is_usable() {
  const char* path = std::getenv("PATH");
  return path == nullptr || path[0] != '\0';
}

// Waits for the child up to wait_ms; true when it exited with status 0 or is
// still running then (an opener that found no desktop runs the browser in
// the foreground and returns only when the browser closes). A child still
// running is left to a background reaper so that it does not stay behind as
// a zombie.
bool exited_cleanly(pid_t child, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0) return false;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(POLL_STEP_MS));
  }
  std::thread([child] {
    int status = 0;
    waitpid(child, &status, 0);
  }).detach();
  return true;
}

}  // namespace

bool open_url_waiting(const char* url_utf8, int wait_ms) {
  if (url_utf8 == nullptr || url_utf8[0] == '\0' || !path_is_usable()) return false;
  spawn_setup setup;
  if (!setup.prepare()) return false;
  // posix_spawnp takes non-const argument strings; it does not change them.
  std::string opener(OPENER);
  std::string url(url_utf8);
  char* argv[] = {opener.data(), url.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, OPENER, setup.actions(), setup.attr(), argv, environ) != 0) {
    return false;
  }
  return exited_cleanly(child, wait_ms);
}

bool open_url(const char* url_utf8) { return open_url_waiting(url_utf8, URL_OPEN_WAIT_MS); }

}  // namespace volm
