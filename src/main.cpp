#include <unistd.h>

#include <csignal>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/signals.h"
#include "driver/driver.h"

namespace {

constexpr char kOutOfMemory[] = "hexdelta: out of memory\n";
constexpr int kOutOfMemoryStatus = 3;

}  // namespace

int main(int argc, char** argv) {
  // A reader that has gone away is a failed write, not a reason to die.
  std::signal(SIGPIPE, SIG_IGN);
  hexdelta::EnterProgramFolder();
  const std::vector<std::string> arguments(argv, argv + argc);
  hexdelta::Console& console = hexdelta::ProcessConsole();
  console.flushBeforeFileRead = false;
  hexdelta::EndOnTerminatingSignals(console);
  try {
    hexdelta::InterpreterMain(arguments, console);
  } catch (const std::bad_alloc&) {
    // What the program wrote before the failure still goes out.
    hexdelta::FlushOutput(console);
    [[maybe_unused]] const ssize_t n =
        ::write(console.errorFd, kOutOfMemory, std::strlen(kOutOfMemory));
    hexdelta::EndProcess(console, kOutOfMemoryStatus);
  }
}
