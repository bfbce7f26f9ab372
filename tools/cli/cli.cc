#include "cli/cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

namespace hexdelta {

namespace {

bool ReadAll(int fd, std::string* bytes) {
  char block[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes->append(block, static_cast<size_t>(n));
  }
}

}  // namespace

bool ReadInput(const std::string& path, std::string* bytes, std::string* err) {
  bytes->clear();
  if (path == "-") {
    if (!ReadAll(0, bytes)) {
      *err = std::string("cannot read standard input: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    *err = "cannot open " + path + ": " + std::strerror(EISDIR);
    return false;
  }
  const bool ok = ReadAll(fd, bytes);
  const int readError = errno;
  ::close(fd);
  if (!ok) {
    *err = "cannot read " + path + ": " + std::strerror(readError);
    return false;
  }
  return true;
}

bool WriteOutput(const std::string& path, const std::string& bytes, std::string* err) {
  if (path.empty() || path == "-") {
    std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::cout.flush();
    if (!std::cout) {
      *err = "cannot write standard output";
      return false;
    }
    return true;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    *err = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    *err = "cannot write " + path;
    return false;
  }
  return true;
}

void ReportError(const char* tool, const std::string& message) {
  std::cerr << tool << ": " << message << '\n';
}

std::string VersionLine(const char* tool) {
  return std::string(tool) + " " + HEXDELTA_VERSION;
}

}  // namespace hexdelta
