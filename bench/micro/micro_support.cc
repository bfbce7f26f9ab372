/*
 * Gives the micro-benchmarks their folders, whole-file reads and consoles, with program input held
 * in a memory file and output sent to /dev/null.
 */
#include "micro_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace hexdelta {

std::string BenchDir() {
  const char* dir = std::getenv("HEXDELTA_BENCH_DIR");
  return dir != nullptr ? dir : HEXDELTA_DEFAULT_BENCH_DIR;
}

std::string ExamplesDir() { return HEXDELTA_EXAMPLES_DIR; }

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* err) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = path + ": " + std::strerror(errno);
    return false;
  }
  // Cleared only after the open succeeds: a missing file leaves the caller's string as it was,
  // while a failed read leaves the part already appended.
  bytes->clear();
  char block[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes->append(block, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

int OpenMemoryInput(std::string_view bytes) {
  const int fd = ::memfd_create("input", MFD_CLOEXEC);
  size_t done = 0;
  while (fd >= 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Writing moved the offset to the end, where a first read would find no input.
  if (fd >= 0) ::lseek(fd, 0, SEEK_SET);
  return fd;
}

Console NullConsole(int inputFd) {
  // Opened on the first call and then shared, so consoles made inside a timed loop add no further
  // opens.
  static const int nullOutput = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  return Console{.inputFd = inputFd,
                 .outputFd = nullOutput};  // made in place, not copied
}

}  // namespace hexdelta
