#include <io.h>
#include <windows.h>

#include "platform/terminal.h"

namespace volm {

// _isatty is true for any character device (NUL included); only a console
// answers GetConsoleMode, so a person is at the other end only then.
bool stream_is_terminal(std::FILE* stream) {
  if (!stream) return false;
  const int fd = _fileno(stream);
  if (fd < 0 || _isatty(fd) == 0) return false;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace volm
