/*
 * Tells whether a stdio stream is attached to a terminal device.
 */
#include <unistd.h>

#include "platform/terminal.h"

namespace volm {

// A null stream gives false without calling fileno; isatty answers 1 only for a terminal.
bool stream_is_terminal(std::FILE* stream) { return stream && isatty(fileno(stream)) == 1; }

}  // namespace volm
