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

struct TestConsole {
  Console console;
};

// A console whose input holds `input` and whose output goes to a fresh file.
inline void OpenTestConsole(TestConsole& t, std::string_view input) {
  t.console.inputFd = ::memfd_create("input", 0);
  t.console.outputFd = ::memfd_create("output", 0);
  t.console.errorFd = ::memfd_create("error", 0);
  if (!input.empty()) {
    [[maybe_unused]] const ssize_t n =
        ::write(t.console.inputFd, input.data(), input.size());
  }
  ::lseek(t.console.inputFd, 0, SEEK_SET);
}

// Everything written so far, the buffered bytes included.
inline std::string TestOutput(TestConsole& t) {
  FlushOutput(t.console);
  return ReadWholeFd(t.console.outputFd);
}

inline void CloseTestConsole(TestConsole& t) {
  ::close(t.console.inputFd);
  ::close(t.console.outputFd);
  ::close(t.console.errorFd);
}

}  // namespace hexdelta

#endif  // HEXDELTA_TESTS_TEST_CONSOLE_H_
