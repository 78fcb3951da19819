// volmsim: plays VOLM units for tests and the demo. See sim/README.md.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/sim_config.h"
#include "sim/sim_server.h"

namespace {

constexpr int EXIT_USAGE = 2;    // bad command line or configuration
constexpr int EXIT_RUNTIME = 1;  // the log or a socket could not be opened

// Holds the server's stop descriptor while run() may be waiting, and -1 before and after. The
// handler reads it as one sig_atomic_t value.
volatile std::sig_atomic_t g_stop_fd = -1;
// Set by a stop signal that arrives before the descriptor exists; main replays it once the server
// is open.
volatile std::sig_atomic_t g_stop_early = 0;

// Writing one byte is the handler's only action, and it is async-signal-safe. The server reads the
// byte on its stop descriptor and leaves run().
extern "C" void on_stop_signal(int) {
  const int fd = g_stop_fd;
  if (fd < 0) {
    g_stop_early = 1;
    return;
  }
  const char byte = 's';
  // A failed write cannot be reported from inside a handler, so the result is dropped.
  [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
}

struct options {
  std::string config;
  std::string log;
  std::string ready_file;
  volm::sim::sim_server_options server;
};

void usage(const char* problem) {
  std::fprintf(stderr,
               "volmsim: %s\n"
               "usage: volmsim --config FILE --log FILE [--udp-port N] [--tcp-port-offset N]\n"
               "               [--tcp-idle-ms N] [--ready-file FILE]\n",
               problem);
}

// Accepts only a whole decimal number within [low, high]. "12" passes; "", "12x" and "70000" (for
// a port) fail. errno also catches values too large for long.
bool parse_number(const char* text, long low, long high, long* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != 0 || v < low || v > high) return false;
  *out = v;
  return true;
}

// False (after telling why) for a bad command line.
bool parse_options(int argc, char** argv, options* o) {
  // Every option takes a value, so arguments are read in pairs, and an option given last without a
  // value is refused.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) {
      usage(("missing value after " + arg).c_str());
      return false;
    }
    const char* value = argv[++i];
    long n = 0;
    if (arg == "--config") {
      o->config = value;
    } else if (arg == "--log") {
      o->log = value;
    } else if (arg == "--ready-file") {
      o->ready_file = value;
    } else if (arg == "--udp-port" && parse_number(value, 0, 65535, &n)) {
      o->server.udp_port = static_cast<std::uint16_t>(n);
    } else if (arg == "--tcp-port-offset" && parse_number(value, -65535, 65535, &n)) {
      o->server.tcp_port_offset = static_cast<int>(n);
    } else if (arg == "--tcp-idle-ms" && parse_number(value, 1, 3600000, &n)) {
      // From 1 ms up to one hour.
      o->server.tcp_idle_ms = n;
    } else {
      usage(("bad option or value: " + arg + " " + value).c_str());
      return false;
    }
  }
  if (o->config.empty() || o->log.empty()) {
    usage("--config and --log are required");
    return false;
  }
  return true;
}

void install_stop_handlers() {
  // sa_flags stays zero, and no signal is blocked while the handler runs.
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // With SIGPIPE ignored, writing to a peer that has closed returns an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
}

// Each unit may hold a few listeners and connections: take every descriptor
// the system allows us.
void raise_descriptor_limit() {
  rlimit limit{};
  // Leaves the limit alone when it cannot be read or the soft limit already equals the hard one. A
  // failed setrlimit is ignored, and the old limit stays.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

// Written under a temporary name and renamed, so a waiting script never reads
// it half-written.
bool write_ready_file(const std::string& path, std::uint16_t udp_port, std::size_t units) {
  // For "ready" the file is written as "ready.tmp" and then renamed to "ready".
  const std::string temporary = path + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "udp-port=%u\npid=%ld\nunits=%zu\n", static_cast<unsigned>(udp_port),
               static_cast<long>(getpid()), units);
  // fclose is checked because buffered output is flushed there and can still fail.
  const bool ok = std::fclose(f) == 0;
  return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Installed first, so a stop during configuration loading is recorded in g_stop_early instead of
  // ending the process.
  install_stop_handlers();
  options o;
  if (!parse_options(argc, argv, &o)) return EXIT_USAGE;
  // A ready file left by an earlier run is removed, so a waiting script does not take it for this
  // run's.
  if (!o.ready_file.empty()) std::remove(o.ready_file.c_str());

  std::vector<volm::sim::sim_unit> units;
  std::string error;
  if (volm::sim::load_config(o.config.c_str(), &units, &error) != 0) {
    std::fprintf(stderr, "volmsim: %s\n", error.c_str());
    return EXIT_USAGE;
  }
  volm::sim::sim_log log;
  if (!log.open(o.log.c_str())) {
    std::fprintf(stderr, "volmsim: cannot create the log file %s: %s\n", o.log.c_str(),
                 std::strerror(errno));
    return EXIT_RUNTIME;
  }
  raise_descriptor_limit();
  // Counted before the units are moved into the server.
  const std::size_t unit_count = units.size();
  volm::sim::sim_server server(std::move(units), volm::sim::default_modules(), log, o.server);
  if (server.open(&error) != 0) {
    std::fprintf(stderr, "volmsim: %s\n", error.c_str());
    return EXIT_RUNTIME;
  }
  // The descriptor is published before the early flag is checked. A signal after this line writes
  // to the descriptor; one before it set the flag, which the next line replays.
  g_stop_fd = server.stop_fd();
  if (g_stop_early) server.request_stop();
  log.line("start units=" + std::to_string(unit_count) +
           " udp-port=" + std::to_string(server.udp_port()) +
           " tcp-port-offset=" + std::to_string(o.server.tcp_port_offset));
  if (!o.ready_file.empty() && !write_ready_file(o.ready_file, server.udp_port(), unit_count)) {
    std::fprintf(stderr, "volmsim: cannot write the ready file %s\n", o.ready_file.c_str());
    return EXIT_RUNTIME;
  }
  const int rc = server.run();
  // Cleared once run() returns, so a later signal only sets g_stop_early.
  g_stop_fd = -1;
  if (!o.ready_file.empty()) std::remove(o.ready_file.c_str());
  return rc;
}
