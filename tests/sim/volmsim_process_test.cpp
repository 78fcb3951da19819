// The volmsim program itself, run as a child process: the ready file, the
// answer to a search, a clean end on SIGTERM and refusal of bad input.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sim_test_support.h"

// The process environment, passed unchanged to posix_spawn so the child sees the same variables as
// the test.
extern char** environ;

namespace volm::sim {
namespace {

using namespace test;
namespace fs = std::filesystem;

// volmsim is built at <build>/volmsim, this test at <build>/tests/test_sim.
std::string volmsim_path() {
  // /proc/self/exe is the Linux link to the running binary, so the result does not depend on the
  // working directory the test was started from.
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "volmsim").string();
}

void write_file(const std::string& path, const std::string& text) {
  // trunc replaces any earlier contents, so each case in the bad-input loop sees only its own
  // text; an empty string leaves an empty file rather than no file.
  std::ofstream out(path, std::ios::trunc);
  out << text;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  // A missing file leaves the stream failed, the two iterators compare equal at once and the
  // result is the empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Owns one spawned process. The destructor kills and reaps it if no wait_exit did, so a failed
// ASSERT in a test does not leave a simulator running or a zombie behind.
class child_process {
 public:
  // Starts the program with stdout and stderr into one file.
  child_process(const std::vector<std::string>& args, const std::string& output) {
    // The argv entries point into the strings of args, which outlive the posix_spawn call because
    // args is the constructor's parameter.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child only: descriptor 1 is opened on the output file there, and
    // O_TRUNC starts each run's capture empty.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // This has to come after the open: stderr joins the file only because descriptor 1 already
    // points at it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn does not search PATH, so argv[0] must be a full path, which volmsim_path gives.
    // When spawning fails, started_ stays false and the destructor does nothing.
    started_ = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~child_process() {
    if (started_ && !reaped_) {
      ::kill(pid_, SIGKILL);
      // SIGKILL cannot be caught, so the wait normally ends quickly and reaps the child.
      wait_exit(5000);
    }
  }
  // Copying is deleted so two objects can never kill or reap the same pid.
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  bool started() const { return started_; }
  void signal(int sig) { ::kill(pid_, sig); }

  // The exit code, or -1 when it did not end by exiting within the time.
  int wait_exit(long timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  // Holds a real process id only while started_ is true.
  pid_t pid_ = 0;
  bool started_ = false;
  bool reaped_ = false;
};

// Returns true as soon as the path exists and false once timeout_ms has passed, checking every 10
// ms.
bool wait_for_file(const std::string& path, long timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class VolmsimProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // Failing in SetUp skips the test body; the message names the path that was looked for.
    ASSERT_TRUE(fs::exists(volmsim_path()))
        << volmsim_path() << " is missing: build the volmsim target with the tests";
  }
  void TearDown() override {
    // fs::remove reports a path that does not exist by returning false, not by throwing, so files
    // a test never created are no error.
    for (const std::string* path : {&config_, &log_, &ready_, &output_}) fs::remove(*path);
  }
  std::string config_ = temp_path("proc_config.json");
  std::string log_ = temp_path("proc_log.txt");
  std::string ready_ = temp_path("proc_ready.txt");
  std::string output_ = temp_path("proc_output.txt");
};

TEST_F(VolmsimProcess, AnswersASearchAndEndsCleanlyOnSigterm) {
  // Two units: the first named p1, the second using the mota7 preset with the twice fault. The
  // search below expects two replies from that second unit.
  write_file(config_, R"({"units":[{"address":")" + ipv4_text(test_address(60)) +
                          R"(","name":"p1"},{"address":")" + ipv4_text(test_address(61)) +
                          R"(","preset":"mota7","faults":["twice"]}]})");
  // Removes a ready file left by an earlier run, so wait_for_file only succeeds once this run has
  // written its own.
  fs::remove(ready_);
  // The test never fixes a UDP port; it reads the port the simulator actually uses from the ready
  // file. The same TCP offset is given to the simulator and used by the client below.
  child_process sim({volmsim_path(), "--config", config_, "--log", log_, "--udp-port", "0",
                     "--tcp-port-offset", std::to_string(TEST_TCP_OFFSET), "--ready-file", ready_},
                    output_);
  ASSERT_TRUE(sim.started());
  // On timeout the failure message carries everything the child printed so far.
  ASSERT_TRUE(wait_for_file(ready_, 5000)) << read_file(output_);
  const std::string ready = read_file(ready_);
  unsigned port = 0;
  // sscanf returns 1 only when the text starts with "udp-port=" followed by a number.
  ASSERT_EQ(std::sscanf(ready.c_str(), "udp-port=%u", &port), 1) << ready;
  EXPECT_NE(ready.find("units=2"), std::string::npos) << ready;

  pc_socket pc;
  pc.send(request_frame(DEV_CMD_SEARCH), loopback(), static_cast<std::uint16_t>(port));
  const auto got = pc.collect(300);
  // Three datagrams in all: one from the first unit and two from the second, which the loop checks
  // by source address.
  ASSERT_EQ(got.size(), 3u);
  std::size_t from_second = 0;
  for (const datagram& d : got) {
    EXPECT_TRUE(frame_check(d.bytes.data(), d.bytes.size()));
    if (d.source == test_address(61)) ++from_second;
  }
  EXPECT_EQ(from_second, 2u);

  // The mota7 preset speaks its frames on the command port.
  tcp_client command(test_address(61), PORT_DEVICE_COMMAND + TEST_TCP_OFFSET);
  ASSERT_TRUE(command.send(request_frame(DEV_CMD_PROBE)));
  // Waits up to 1000 ms for exactly 76 bytes, the size the probe reply must have.
  const auto probe = command.read(76, 1000);
  ASSERT_EQ(probe.size(), 76u);
  EXPECT_TRUE(frame_check(probe.data(), probe.size()));

  // On SIGTERM the simulator has to exit with 0, remove its ready file and log a single stop line.
  sim.signal(SIGTERM);
  EXPECT_EQ(sim.wait_exit(3000), 0) << read_file(output_);
  EXPECT_FALSE(fs::exists(ready_)) << "the ready file outlived the simulator";
  // The start line has to name the same port as the ready file; one udp line stands for the single
  // search and three reply lines for the three datagrams.
  EXPECT_EQ(lines_starting(log_, "start units=2 udp-port=" + std::to_string(port)).size(), 1u);
  EXPECT_EQ(lines_starting(log_, "udp ").size(), 1u);
  EXPECT_EQ(lines_starting(log_, "reply ").size(), 3u);
  EXPECT_EQ(lines_starting(log_, "stop").size(), 1u);
}

TEST_F(VolmsimProcess, SigintAlsoEndsCleanly) {
  // A single unit given only by its address.
  write_file(config_, R"({"units":[{"address":")" + ipv4_text(test_address(62)) + R"("}]})");
  child_process sim({volmsim_path(), "--config", config_, "--log", log_, "--udp-port", "0",
                     "--tcp-port-offset", std::to_string(TEST_TCP_OFFSET), "--ready-file", ready_},
                    output_);
  ASSERT_TRUE(sim.started());
  ASSERT_TRUE(wait_for_file(ready_, 5000)) << read_file(output_);
  sim.signal(SIGINT);
  EXPECT_EQ(sim.wait_exit(3000), 0) << read_file(output_);
  EXPECT_EQ(lines_starting(log_, "stop").size(), 1u);
}

TEST_F(VolmsimProcess, BadInputEndsWithCodeTwoAndAReason) {
  struct bad_case {
    const char* what;
    std::string config_text;  // empty: no file written
    std::vector<std::string> extra_args;
    const char* message_part;
  };
  // Every case must end with exit code 2 and print a message that contains message_part. A port of
  // 70000 is outside the 16-bit range, and --ready-file is given last so that no value follows it.
  const bad_case cases[] = {
      {"unknown fault",
       R"({"units":[{"address":"127.77.0.1","faults":["sleepy"]}]})",
       {},
       "units[0].faults[0]: unknown fault \"sleepy\""},
      {"bad address", R"({"units":[{"address":"127.77.0"}]})", {}, "units[0].address"},
      {"not JSON", "{units", {}, "not valid JSON"},
      {"bad option",
       R"({"units":[{"address":"127.77.0.1"}]})",
       {"--udp-port", "70000"},
       "bad option or value: --udp-port 70000"},
      {"missing value",
       R"({"units":[{"address":"127.77.0.1"}]})",
       {"--ready-file"},
       "missing value after --ready-file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(config_, c.config_text);
    // No --ready-file is passed here, because the program ends on bad input before it would write
    // one.
    std::vector<std::string> args = {volmsim_path(), "--config", config_, "--log", log_};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    // A new child for each case; its spawn truncates the shared output file, so the message
    // checked below belongs to that case alone.
    child_process sim(args, output_);
    ASSERT_TRUE(sim.started());
    // wait_exit gives -1 for a hang or a death by signal, so either one fails here as something
    // other than 2.
    EXPECT_EQ(sim.wait_exit(3000), 2);
    const std::string output = read_file(output_);
    EXPECT_NE(output.find(c.message_part), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace volm::sim
