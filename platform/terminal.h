// Whether a stream is a person's terminal (for busy notes and questions).
#pragma once

#include <cstdio>

namespace volm {

bool stream_is_terminal(std::FILE* stream);

}  // namespace volm
