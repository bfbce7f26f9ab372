#include "cli/console_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>

#include "cli/cli.h"
#include "cli/console_failure.h"
#include "console/signals.h"

namespace hexdelta {

void HoldClosedStandardStreams() {
  for (const int fd : {0, 1, 2}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int held = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (held >= 0 && held != fd) ::close(held);
  }
}

int RunConsoleTool(const char* tool, int argc, char** argv,
                   const std::function<int(const std::vector<std::string>&)>& parse,
                   const std::function<int(Console&)>& run) {
  // A reader that has gone away is a failed write, not a reason to die.
  std::signal(SIGPIPE, SIG_IGN);
  HoldClosedStandardStreams();
  const int parsed = parse(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed >= 0) return parsed;
  Console& console = ProcessConsole();
  console.onFailure = ThrowConsoleFailure;
  // Stopped as the interpreter is stopped: what the program wrote goes out,
  // and a file on standard input is left after the last line it took.
  EndOnTerminatingSignals(console);
  int status = 0;
  try {
    status = run(console);
  } catch (const std::bad_alloc&) {
    try {
      FlushOutput(console);  // what the program wrote still goes out
    } catch (const ConsoleFailure&) {
      DiscardOutput(console);
    }
    ReportError(tool, "out of memory");
    status = kOutOfMemoryStatus;
  }
  EndProcess(console, status);
}

int OpenInputFile(const char* tool, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  // A folder opens, but has no lines to read: as a missing file, not a run
  // whose reads all find the input at its end.
  const int error = fd < 0                                          ? errno
                    : ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) ? EISDIR
                                                                    : 0;
  if (error == 0) return fd;
  if (fd >= 0) ::close(fd);
  ReportError(tool, "cannot open " + path + ": " + std::strerror(error));
  return -1;
}

bool OpenProgramInput(const char* tool, const std::string& path, Console& console) {
  const int fd = OpenInputFile(tool, path);
  if (fd < 0) return false;
  console.inputFd = fd;
  return true;
}

}  // namespace hexdelta
