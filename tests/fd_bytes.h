// Reading back what a test's in-memory files hold.
#ifndef HEXDELTA_TESTS_FD_BYTES_H_
#define HEXDELTA_TESTS_FD_BYTES_H_

#include <unistd.h>

#include <cstddef>
#include <string>

namespace hexdelta {

// Every byte of the file behind `fd`, from its start.
inline std::string ReadWholeFd(int fd) {
  std::string bytes;
  char block[65536];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) {
    bytes.append(block, static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace hexdelta

#endif  // HEXDELTA_TESTS_FD_BYTES_H_
