// ICMP echo through the system's ICMP service (icmp.dll, whose functions
// later systems also export from iphlpapi.dll). The service needs no
// privilege and matches replies to requests itself, so the request is sent
// when its reply is awaited: icmp_send_echo only keeps what to send, and
// icmp_wait_echo_reply sends it with IcmpSendEcho and waits for its answer.
#include <winsock2.h>
#include <iphlpapi.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/icmp.h"

namespace volm::net {
namespace {

constexpr std::size_t MAX_ECHO_DATA = 1024;
// Room for the reply record, the echoed data and an ICMP error's payload.
constexpr std::size_t REPLY_CAPACITY = sizeof(ICMP_ECHO_REPLY) + MAX_ECHO_DATA + 64;
constexpr ULONG ECHO_SUCCESS = 0;  // IP_SUCCESS

using create_fn = HANDLE(WINAPI*)();
using close_fn = BOOL(WINAPI*)(HANDLE);
using send_echo_fn = DWORD(WINAPI*)(HANDLE, ULONG, LPVOID, WORD, PIP_OPTION_INFORMATION, LPVOID,
                                    DWORD, DWORD);

struct icmp_service {
  create_fn create = nullptr;
  close_fn close = nullptr;
  send_echo_fn send_echo = nullptr;
  bool usable() const { return create && close && send_echo; }
};

template <typename Fn>
Fn function_of(HMODULE module, const char* name) {
  // GetProcAddress hands every function out as one generic type.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

icmp_service load_from(const wchar_t* dll) {
  icmp_service service;
  const HMODULE module = LoadLibraryW(dll);
  if (module == nullptr) return service;
  service.create = function_of<create_fn>(module, "IcmpCreateFile");
  service.close = function_of<close_fn>(module, "IcmpCloseHandle");
  service.send_echo = function_of<send_echo_fn>(module, "IcmpSendEcho");
  return service;
}

// Loaded once and kept for the life of the process.
const icmp_service& service() {
  static const icmp_service loaded = [] {
    icmp_service s = load_from(L"icmp.dll");
    return s.usable() ? s : load_from(L"iphlpapi.dll");
  }();
  return loaded;
}

// The request each open handle is to send next.
struct pending_echo {
  std::uint32_t addr = 0;
  std::uint16_t sequence = 0;
  std::vector<std::uint8_t> data;
};

struct pending_table {
  std::mutex lock;
  std::map<int, pending_echo> requests;
};

pending_table& pending() {
  static pending_table table;
  return table;
}

// Handle values fit into 32 bits on 64-bit Windows (HandleToLong).
int fd_of(HANDLE h) { return static_cast<int>(reinterpret_cast<std::intptr_t>(h)); }
HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }

bool take_pending(int fd, std::uint32_t addr, std::uint16_t sequence, pending_echo* out) {
  pending_table& t = pending();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.requests.find(fd);
  if (it == t.requests.end() || it->second.addr != addr || it->second.sequence != sequence) {
    return false;
  }
  *out = std::move(it->second);
  t.requests.erase(it);
  return true;
}

}  // namespace

bool icmp_open(unsigned allowed, icmp_socket* out) {
  if (!out) return false;
  *out = icmp_socket{};
  if ((allowed & icmp_any) == 0 || !service().usable()) return false;
  const HANDLE h = service().create();
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
  // The service is the unprivileged kind of echo; it stands for the
  // datagram socket, or for the raw one when only that is allowed.
  out->fd = fd_of(h);
  out->kind = (allowed & icmp_datagram) != 0 ? icmp_datagram : icmp_raw;
  out->identifier = static_cast<std::uint16_t>(GetCurrentProcessId());
  return true;
}

void icmp_close(icmp_socket* s) {
  if (!s) return;
  if (s->fd >= 0 && s->kind != icmp_none) {
    {
      pending_table& t = pending();
      std::lock_guard<std::mutex> guard(t.lock);
      t.requests.erase(s->fd);
    }
    service().close(handle_of(s->fd));
  }
  *s = icmp_socket{};
}

bool icmp_send_echo(const icmp_socket& s, std::uint32_t addr, std::uint16_t sequence,
                    const void* data, std::size_t size) {
  if (s.fd < 0 || s.kind == icmp_none || size > MAX_ECHO_DATA || (size && !data)) return false;
  // The service cannot send to a broadcast address, nor to "this host".
  if (addr == 0 || addr == 0xFFFFFFFFu) return false;
  pending_echo echo;
  echo.addr = addr;
  echo.sequence = sequence;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  echo.data.assign(bytes, bytes + size);
  pending_table& t = pending();
  std::lock_guard<std::mutex> guard(t.lock);
  t.requests[s.fd] = std::move(echo);
  return true;
}

bool icmp_wait_echo_reply(const icmp_socket& s, std::uint32_t addr, std::uint16_t sequence,
                          unsigned timeout_ms, std::size_t* data_size) {
  if (s.fd < 0 || s.kind == icmp_none || !data_size) return false;
  pending_echo echo;
  if (!take_pending(s.fd, addr, sequence, &echo)) return false;
  alignas(ICMP_ECHO_REPLY) std::uint8_t reply[REPLY_CAPACITY] = {};
  const DWORD replies =
      service().send_echo(handle_of(s.fd), addr, echo.data.empty() ? nullptr : echo.data.data(),
                          static_cast<WORD>(echo.data.size()), nullptr, reply, sizeof reply,
                          timeout_ms);
  if (replies == 0) return false;  // none in time, or the network reported an error
  ICMP_ECHO_REPLY first{};
  std::memcpy(&first, reply, sizeof first);
  if (first.Status != ECHO_SUCCESS || first.Address != addr) return false;
  *data_size = first.DataSize;
  return true;
}

}  // namespace volm::net
