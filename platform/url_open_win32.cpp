// Opening an address through the shell: ShellExecuteW with the "open" verb
// hands it to the user's default browser and returns once that has started.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/url_open.h"

namespace volm {
namespace {

// ShellExecuteW answers with a value above 32 on success.
constexpr INT_PTR SHELL_EXECUTE_OK = 32;

std::wstring wide_of(const char* utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), n);
  wide.resize(static_cast<std::size_t>(n - 1));
  return wide;
}

}  // namespace

// The shell does not report on the browser after it started it, so there is
// nothing to wait for: wait_ms is the POSIX opener's and is not needed here.
bool open_url_waiting(const char* url_utf8, int /*wait_ms*/) {
  if (url_utf8 == nullptr || url_utf8[0] == '\0') return false;
  const std::wstring url = wide_of(url_utf8);
  if (url.empty()) return false;
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > SHELL_EXECUTE_OK;
}

bool open_url(const char* url_utf8) { return open_url_waiting(url_utf8, URL_OPEN_WAIT_MS); }

}  // namespace volm
