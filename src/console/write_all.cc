/*
 * Drains a buffer into a descriptor through repeated write(2) calls.
 */
#include "console/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace hexdelta {

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    // Zero fails too: retrying a write that takes nothing could loop forever.
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace hexdelta
