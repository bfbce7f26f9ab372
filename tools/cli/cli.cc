/*
 * Gives command-line tools their common parts: whole-file input and output with "-" for the
 * standard streams, path comparison, option splitting, help and version answers, and number
 * parsing. Most failures come back as false, with a message in `err` where the function takes one,
 * and the caller decides how to report them. An option is read in two steps, SplitOption and then
 * OptionValue, which may move the caller's index. No state is kept between calls.
 */
#include "cli/cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

namespace hexdelta {

namespace {

// Reads until end of file, as a pipe may hand over less than a block at a time. On failure errno
// is still that of the read, for the caller's message.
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
  // Opening a directory for reading succeeds and only the read fails, so it is refused here with
  // the clearer message.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    *err = "cannot open " + path + ": " + std::strerror(EISDIR);
    return false;
  }
  const bool ok = ReadAll(fd, bytes);
  // Saved first, since close may change errno.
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
    // Flushed before the test, or an error in writing buffered bytes would go unseen.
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
  // Closing writes out what is still buffered and sets the stream's failure state, so the test
  // must come after it.
  out.close();
  if (!out) {
    *err = "cannot write " + path;
    return false;
  }
  return true;
}

// Device and inode together identify a file, so links to it match under other names. False when
// either path cannot be looked up.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Also matches paths where no file exists yet, such as "out" and "./out".
bool SamePlace(const std::string& a, const std::string& b) {
  if (SameFile(a, b)) return true;
  // Made absolute first, as a relative path that does not exist stays as written.
  std::error_code failed;
  const std::filesystem::path first =
      std::filesystem::weakly_canonical(std::filesystem::absolute(a, failed), failed);
  // Tested before the second path reuses `failed`.
  if (failed) return false;
  const std::filesystem::path second =
      std::filesystem::weakly_canonical(std::filesystem::absolute(b, failed), failed);
  return !failed && first == second;
}

void ReportError(const char* tool, const std::string& message) {
  std::cerr << tool << ": " << message << '\n';
}

int UsageError(const char* tool, const std::string& message) {
  ReportError(tool, message);
  std::cerr << "Try '" << tool << " --help'.\n";
  return kUsageStatus;
}

OptionArgument SplitOption(const std::string& arg) {
  OptionArgument option;
  const size_t equals = arg.find('=');
  // The "=" must follow "--" and at least one letter, so "--=x" and "-o=x" stay whole. The first
  // "=" splits: "--out=a=b" gives "--out" and "a=b".
  if (arg.rfind("--", 0) != 0 || equals == std::string::npos || equals < 3) {
    option.name = arg;
    return option;
  }
  option.name = arg.substr(0, equals);
  // Tells "--out=", whose value is empty, from "--out", whose value is the next argument.
  option.attached = true;
  option.value = arg.substr(equals + 1);
  return option;
}

bool OptionValue(const OptionArgument& option, const std::vector<std::string>& args,
                 size_t* i, std::string* value) {
  if (option.attached) {
    *value = option.value;
    return true;
  }
  // `*i` is the option's own place; it moves on to the value, so that the caller's loop does not
  // read that as an argument.
  if (*i + 1 >= args.size()) return false;
  *value = args[++*i];
  return true;
}

bool TakeProgramArgument(const std::string& arg, std::string* program, bool* named,
                         std::string* err) {
  // A lone "-" is no option but a program's name.
  if (arg.size() > 1 && arg[0] == '-') {
    *err = "unknown option '" + arg + "'";
  } else if (*named) {
    *err = "only one program, please";
  } else {
    *program = arg;
    *named = true;
  }
  // `err` must be empty on entry, as its being empty is what counts as success.
  return err->empty();
}

std::string BundledLibraryFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // The library is looked for beside the folder of the running binary: for /usr/bin/tool, in
  // /usr/share/hexdelta/lib. Failing that, the folder set at build time serves.
  if (!ec) {
    const std::filesystem::path installed =
        exe.parent_path().parent_path() / "share" / "hexdelta" / "lib";
    if (std::filesystem::is_directory(installed, ec)) return installed.string();
  }
  return HEXDELTA_ASM_LIBRARY_DIR;
}

std::string VersionLine(const char* tool) {
  return std::string(tool) + " " + HEXDELTA_VERSION;
}

// The exit status when the option was answered, or -1 when it is neither of the two and the caller
// should go on.
int AnswerHelpOrVersion(const std::string& name, const char* usage, const char* tool) {
  if (name == "--help") {
    std::cout << usage;
    return 0;
  }
  if (name == "--version") {
    std::cout << VersionLine(tool) << '\n';
    return 0;
  }
  return -1;
}

namespace {

// Decimal digits only, their value at most `most`.
bool ParseDigits(const std::string& digits, uint64_t most, uint64_t* value) {
  if (digits.empty()) return false;
  uint64_t v = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so `v` cannot overflow. With `most` 255 and `v` 25, a digit 5
    // passes, as (255 - 5) / 10 is 25, but a 6 gives 24 and is refused. `most` must be at least 9,
    // or the subtraction would wrap.
    if (v > (most - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

}  // namespace

bool ParseCount(const std::string& text, uint64_t* value) {
  return ParseDigits(text, UINT64_MAX, value) && *value > 0;
}

bool ParseAddress(const std::string& text, int64_t* value) {
  const bool negative = !text.empty() && text[0] == '-';
  // One more below zero than above, so that INT64_MIN can be written.
  const auto most = static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0);
  uint64_t magnitude = 0;
  if (!ParseDigits(negative ? text.substr(1) : text, most, &magnitude)) return false;
  // Two's complement wraps the magnitude of INT64_MIN to itself.
  *value = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
  return true;
}

bool ParseAddressRange(const std::string& text, int64_t* first, int64_t* last) {
  // The second part may itself start with "-", so split at the first ":".
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  // For "-8:-3" the parts are "-8" and "-3". Equal ends are accepted; `*first` may be set even
  // when the result is false.
  return ParseAddress(text.substr(0, colon), first) &&
         ParseAddress(text.substr(colon + 1), last) && *first <= *last;
}

}  // namespace hexdelta
