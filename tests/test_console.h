// A console on in-memory files, for tests that run steps without a terminal.
#ifndef HEXDELTA_TESTS_TEST_CONSOLE_H_
#define HEXDELTA_TESTS_TEST_CONSOLE_H_

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "console/console.h"
#include "fd_bytes.h"

namespace hexdelta {

// Its input holds the bytes given and its output goes to a fresh file. The
// files are closed when it goes out of scope, however the test ends; a test
// may point the console's descriptors elsewhere (its own stays owned here).
struct TestConsole {
  explicit TestConsole(std::string_view input = {})
      : ownedFds{::memfd_create("input", 0), ::memfd_create("output", 0),
                 ::memfd_create("error", 0)} {
    console.inputFd = ownedFds[0];
    console.outputFd = ownedFds[1];
    console.errorFd = ownedFds[2];
    if (!input.empty()) {
      [[maybe_unused]] const ssize_t n =
          ::write(console.inputFd, input.data(), input.size());
    }
    ::lseek(console.inputFd, 0, SEEK_SET);
  }
  ~TestConsole() {
    for (const int fd : ownedFds) ::close(fd);
  }
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  Console console;
  int ownedFds[3];
};

// Everything written so far, the buffered bytes included.
inline std::string TestOutput(TestConsole& t) {
  FlushOutput(t.console);
  return ReadWholeFd(t.console.outputFd);
}

}  // namespace hexdelta

#endif  // HEXDELTA_TESTS_TEST_CONSOLE_H_
