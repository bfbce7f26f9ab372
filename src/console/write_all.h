#pragma once

#include <cstddef>

namespace hexdelta {

// Writes all `size` bytes to `fd`, going on after a short or interrupted
// write; false when a write fails or takes nothing. It calls write(2) only,
// so a signal handler may call it too.
bool WriteAll(int fd, const void* data, size_t size);

}  // namespace hexdelta
