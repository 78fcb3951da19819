// Prints the interface list as the program sees it, one entry a line, so a
// lab test can compare it with the interfaces it made:
//   ifaces_probe list [CAPACITY]   ->  NAME ADDR MASK FLAGS
//   ifaces_probe local [CAPACITY]  ->  ADDR
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/interfaces.h"
#include "platform/sockets.h"

namespace {

std::string text_of(std::uint32_t addr) {
  char text[16];
  volm::net::format_ipv4(addr, text, sizeof text);
  return text;
}

// Joins the names of the set bits with commas, always in the order up, broadcast, loopback. Other
// bits are ignored. An entry with none of the three prints "-", so every line keeps four fields.
std::string flags_text(unsigned flags) {
  std::string text;
  auto add = [&](unsigned bit, const char* word) {
    if ((flags & bit) == 0) return;
    if (!text.empty()) text += ',';
    text += word;
  };
  add(volm::net::iface_up, "up");
  add(volm::net::iface_broadcast, "broadcast");
  add(volm::net::iface_loopback, "loopback");
  return text.empty() ? "-" : text;
}

// Prints only the n entries the call filled. A negative n prints nothing and gives exit code 1.
int print_list(int capacity) {
  // main has already limited capacity to 1..1024, so the cast and the allocation are bounded.
  std::vector<volm::net::ipv4_interface> list(static_cast<std::size_t>(capacity));
  int n = volm::net::list_ipv4_interfaces(list.data(), capacity);
  for (int i = 0; i < n; ++i) {
    const auto& iface = list[static_cast<std::size_t>(i)];
    std::printf("%s %s %s %s\n", iface.name, text_of(iface.addr).c_str(),
                text_of(iface.mask).c_str(), flags_text(iface.flags).c_str());
  }
  return n < 0 ? 1 : 0;
}

int print_local(int capacity) {
  std::vector<std::uint32_t> list(static_cast<std::size_t>(capacity));
  int n = volm::net::local_ipv4_addresses(list.data(), capacity);
  for (int i = 0; i < n; ++i)
    std::printf("%s\n", text_of(list[static_cast<std::size_t>(i)]).c_str());
  return n < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: ifaces_probe list|local [CAPACITY]\n");
    return 2;
  }
  // Capacity defaults to 64. strtol gives 0 for non-numeric text, which the range check then
  // rejects with code 2.
  long capacity = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 64;
  if (capacity < 1 || capacity > 1024) return 2;
  if (std::strcmp(argv[1], "list") == 0) return print_list(static_cast<int>(capacity));
  if (std::strcmp(argv[1], "local") == 0) return print_local(static_cast<int>(capacity));
  // An unknown subcommand also exits with code 2, the usage code.
  return 2;
}
