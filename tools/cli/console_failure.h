// The console's read and write failures as an exception, so that a tool can
// finish its own report and choose its own status instead of the console's.
#ifndef HEXDELTA_TOOLS_CLI_CONSOLE_FAILURE_H_
#define HEXDELTA_TOOLS_CLI_CONSOLE_FAILURE_H_

#include <cstring>

#include "console/console.h"

namespace hexdelta {

struct ConsoleFailure {
  bool readFailed = false;  // false: a write failed
};

// For Console::onFailure.
[[noreturn]] inline void ThrowConsoleFailure(const char* message) {
  throw ConsoleFailure{std::strcmp(message, kReadFailureMessage) == 0};
}

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_CLI_CONSOLE_FAILURE_H_
