// Opening an address in the user's browser: the desktop's opener program
// (xdg-open on PATH) is started without a shell and given the address as its
// only argument.
#pragma once

namespace volm {

// How long open_url waits for the opener to finish, in milliseconds.
inline constexpr int URL_OPEN_WAIT_MS = 3000;

// True when the opener started and did not fail within URL_OPEN_WAIT_MS
// (exited with status 0, or still running: a browser started in the
// foreground); false for a null or empty address, when PATH is empty, when
// no opener is found, or when it exited with another status.
bool open_url(const char* url_utf8);
// As open_url, waiting at most wait_ms for the opener's exit status.
bool open_url_waiting(const char* url_utf8, int wait_ms);

}  // namespace volm
