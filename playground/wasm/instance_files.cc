/*
 * Each helper closes the descriptor it opens before returning, so calls share no state.
 */
#include "instance_files.h"

#include <fcntl.h>
#include <unistd.h>

namespace hexdelta {

std::string ReadWholeFile(const char* path) {
  std::string bytes;
  const int fd = ::open(path, O_RDONLY);
  char block[4096];
  ssize_t n = 0;
  // Testing fd first keeps a failed open away from read; the result is then empty.
  while (fd >= 0 && (n = ::read(fd, block, sizeof block)) > 0) {
    bytes.append(block, static_cast<size_t>(n));
  }
  if (fd >= 0) ::close(fd);
  return bytes;
}

void WriteWholeFile(const char* path, const std::string& bytes) {
  // O_TRUNC drops the old contents, so shorter data leaves no stale tail.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t n = ::write(fd, bytes.data(), bytes.size());
  ::close(fd);
}

}  // namespace hexdelta
