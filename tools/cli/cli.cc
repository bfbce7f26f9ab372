/*
 * Gives the command-line tools their file input and output, error messages and argument parsing.
 * Functions that can fail return false; those that take err also put a message there, which the
 * caller can pass to ReportError or UsageError. The number parsers take decimal digits, with a
 * leading minus for addresses, and cap how many there are so that the arithmetic cannot overflow.
 */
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

// Appends until read returns 0, as a pipe or terminal may give fewer bytes than asked before its
// end. On false, errno is still the one read set.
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
  // Opening a directory for reading succeeds, and only the read would fail, so directories are
  // turned away here.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    *err = "cannot open " + path + ": " + std::strerror(EISDIR);
    return false;
  }
  const bool ok = ReadAll(fd, bytes);
  // close may change errno, so it is saved first.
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
  // close writes what is still buffered and sets the stream's fail state if that fails, so the
  // check has to come after it.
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

int UsageError(const char* tool, const std::string& message) {
  ReportError(tool, message);
  std::cerr << "Try '" << tool << " --help'.\n";
  return kUsageStatus;
}

bool TakeProgramArgument(const std::string& arg, std::string* program, bool* named,
                         std::string* err) {
  // A lone "-" counts as a program name, which ReadInput takes as standard input.
  if (arg.size() > 1 && arg[0] == '-') {
    *err = "unknown option '" + arg + "'";
  } else if (*named) {
    *err = "only one program, please";
  } else {
    *program = arg;
    *named = true;
  }
  // err must come in empty, as it alone carries the result.
  return err->empty();
}

std::string VersionLine(const char* tool) {
  return std::string(tool) + " " + HEXDELTA_VERSION;
}

bool ParseCount(const std::string& text, uint64_t* value) {
  // 19 nines are below 2^64, so v cannot wrap; a 20-digit number could.
  if (text.empty() || text.size() > 19) return false;
  uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = v;
  return v > 0;
}

bool ParseAddress(const std::string& text, int64_t* value) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  // 18 digits keep the value and any arithmetic on nearby addresses in range.
  if (digits.empty() || digits.size() > 18) return false;
  int64_t v = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = negative ? -v : v;
  return true;
}

bool ParseAddressRange(const std::string& text, int64_t* first, int64_t* last) {
  // The second part may itself start with "-", so split at the first ":".
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  // "-5:-2" splits into -5 and -2. first and last may be written even when the result is false.
  return ParseAddress(text.substr(0, colon), first) &&
         ParseAddress(text.substr(colon + 1), last) && *first <= *last;
}

}  // namespace hexdelta
