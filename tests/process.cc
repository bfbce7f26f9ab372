/*
 * Runs a program as a child process with the stdin, stdout and limits a request asks for, and
 * gathers how it ended and what it wrote. StartProcess prepares the descriptors, forks and, in the
 * child, moves them into place before the exec; the LiveProcess it returns holds the pid and the
 * test's ends. While the child runs, a test can read its piped output or look it up under /proc.
 * FinishProcess comes last: it waits for the child, collects the results, closes the descriptors
 * and resets the LiveProcess. RunProcess goes through the whole sequence in one call.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fd_bytes.h"

namespace hexdelta {
namespace {

// write may take part of the bytes, so the loop goes on from where it stopped. An error ends it
// without a report: a child that no longer reads is an ordinary case, as SIGPIPE is ignored.
void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Soft and hard limit are the same, and both outlast the exec.
void SetLimit(int resource, long bytes) {
  const struct rlimit limit = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  ::setrlimit(resource, &limit);
}

// The stdin the child gets, and the test's end of it.
struct StdinEnds {
  // -1 stands for no descriptor. With kFile `test` stays -1, as the input is complete before the
  // child starts.
  int child = -1;
  int test = -1;
};

StdinEnds MakeStdin(const ProcessRequest& request, LiveProcess& p) {
  StdinEnds ends;
  switch (request.stdinKind) {
    case StdinKind::kFile:
      p.inputFile = ::memfd_create("stdin", 0);
      WriteAll(p.inputFile, request.input);
      ::lseek(p.inputFile, 0, SEEK_SET);
      // The child shares this open file and its offset, which is how FinishProcess learns how far
      // it read.
      ends.child = p.inputFile;
      break;
    case StdinKind::kPipe: {
      int fds[2];
      if (::pipe(fds) == 0) ends = {fds[0], fds[1]};
      break;
    }
    case StdinKind::kSocket: {
      int fds[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) ends = {fds[1], fds[0]};
      break;
    }
    case StdinKind::kTerminal: {
      const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
      if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) break;
      const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
      struct termios mode {};
      ::tcgetattr(terminal, &mode);
      ::cfmakeraw(&mode);  // bytes as they are typed, no echo
      ::tcsetattr(terminal, TCSANOW, &mode);
      ends = {terminal, master};
      break;
    }
    case StdinKind::kClosed:
      break;
  }
  return ends;
}

}  // namespace

LiveProcess StartProcess(const ProcessRequest& request) {
  ::signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the test
  LiveProcess p;
  p.outputFile = ::memfd_create("stdout", 0);
  p.errorFile = ::memfd_create("stderr", 0);
  const StdinEnds in = MakeStdin(request, p);
  // With kClosed a missing descriptor is what was asked for, not a failure.
  if (request.stdinKind != StdinKind::kClosed && in.child < 0)
    return p;  // no such stdin here
  p.input = in.test;
  int outPipe[2] = {-1, -1};
  if (request.stdoutKind == StdoutKind::kReaderGone ||
      request.stdoutKind == StdoutKind::kPipe) {
    if (::pipe(outPipe) != 0) return p;
    if (request.outputPipeBytes > 0)
      ::fcntl(outPipe[0], F_SETPIPE_SZ, request.outputPipeBytes);
    // Closed before the fork, so that the child has no copy of the read end and its writes find no
    // reader.
    if (request.stdoutKind == StdoutKind::kReaderGone) {
      ::close(outPipe[0]);
      outPipe[0] = -1;
    }
  }
  p.output = outPipe[0];

  // The pointers in argv point into these strings, so the storage must be complete before they are
  // taken: growing it could move them.
  std::vector<std::string> argv_storage;
  argv_storage.push_back(request.executable);
  argv_storage.insert(argv_storage.end(), request.arguments.begin(),
                      request.arguments.end());
  std::vector<char*> argv;
  argv.reserve(argv_storage.size() + 1);
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  p.pid = ::fork();
  // From here the child leaves by execv or _exit, which skips the exit handlers and stdio buffers
  // copied from the test. Statuses 120, 121 and 122 mean that the directory, the exec or the
  // change of user failed.
  if (p.pid == 0) {
    // The interpreter starts as from a shell: default dispositions, nothing
    // blocked; and a signal that dumps core leaves no file behind.
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    SetLimit(RLIMIT_CORE, 0);
    if (!request.workingDirectory.empty() &&
        ::chdir(request.workingDirectory.c_str()) != 0)
      _exit(120);
    // Stdin goes first, because two of the stdout kinds below are made from descriptor 0.
    if (request.stdinKind == StdinKind::kClosed) {
      ::close(0);
    } else {
      ::dup2(in.child, 0);
    }
    switch (request.stdoutKind) {
      case StdoutKind::kCapture:
        ::dup2(p.outputFile, 1);
        break;
      case StdoutKind::kDevFull: {
        const int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, 1);
        break;
      }
      case StdoutKind::kClosed:
        ::close(1);
        break;
      case StdoutKind::kReaderGone:
      case StdoutKind::kPipe:
        ::dup2(outPipe[1], 1);
        break;
      // A duplicate shares the offset with stdin, so reads and writes move it together; the next
      // kind opens the file anew and has an offset of its own, starting at 0.
      case StdoutKind::kInputFile:
        ::dup2(0, 1);
        break;
      case StdoutKind::kInputFileAgain:
        ::dup2(::open("/proc/self/fd/0", O_WRONLY), 1);
        break;
    }
    ::dup2(request.stderrIntoStdout ? p.outputFile : p.errorFile, 2);
    // Among these is the child's copy of the test's end of its stdin. Left open, it would keep a
    // pipe from ever reaching its end.
    for (int fd = 3; fd < 64; ++fd) ::close(fd);
    if (request.memoryLimitBytes > 0) SetLimit(RLIMIT_AS, request.memoryLimitBytes);
    if (request.fileSizeLimitBytes > 0)
      SetLimit(RLIMIT_FSIZE, request.fileSizeLimitBytes);
    // The group changes first, since after setuid the process may no longer change it.
    if (request.unprivilegedUid != 0 && ::geteuid() == 0 &&
        (::setgid(request.unprivilegedUid) != 0 ||
         ::setuid(request.unprivilegedUid) != 0)) {
      _exit(122);
    }
    // A test killed by its timeout takes the process with it (set after the
    // change of user, which clears it).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::execv(request.executable.c_str(), argv.data());
    _exit(121);
  }
  if (in.child >= 0 && in.child != p.inputFile) ::close(in.child);
  // While the test held this write end, the reading loop in FinishProcess would not see the end of
  // the output.
  if (outPipe[1] >= 0) ::close(outPipe[1]);
  return p;
}

// Bytes already in `out` count towards `size`, and the last block may go past it. The patience is
// for each wait, not for the whole call. On false, what arrived before the timeout, end or error
// stays in `out`.
bool ReadOutputUntil(LiveProcess& p, size_t size, std::string* out, int patienceMs) {
  char block[65536];
  while (out->size() < size) {
    struct pollfd ready = {p.output, POLLIN, 0};
    if (::poll(&ready, 1, patienceMs) <= 0) return false;
    const ssize_t n = ::read(p.output, block, sizeof block);
    if (n <= 0) return false;
    out->append(block, static_cast<size_t>(n));
  }
  return true;
}

long ResidentBytes(const LiveProcess& p) {
  const std::string path = "/proc/" + std::to_string(p.pid) + "/statm";
  FILE* statm = std::fopen(path.c_str(), "r");
  if (statm == nullptr) return 0;
  long size = 0;
  long resident = 0;
  const int fields = std::fscanf(statm, "%ld %ld", &size, &resident);
  std::fclose(statm);
  // statm counts in pages: 512 resident pages of 4096 bytes give 2097152.
  return fields == 2 ? resident * ::sysconf(_SC_PAGESIZE) : 0;
}

namespace {

// The fields of /proc/PID/stat from the state on; empty once the process is gone.
std::string StatFromState(const LiveProcess& p) {
  const std::string path = "/proc/" + std::to_string(p.pid) + "/stat";
  FILE* stat = std::fopen(path.c_str(), "r");
  if (stat == nullptr) return "";
  // "pid (name) state ...": the name may hold anything but ends at the last ")".
  std::string line(512, '\0');
  const size_t n = std::fread(line.data(), 1, line.size(), stat);
  std::fclose(stat);
  line.resize(n);
  // For "7 (a) b) S 1" this finds the second bracket, and skipping it and the blank leaves "S 1".
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line.substr(close + 2)
                                                               : "";
}

}  // namespace

char RunState(const LiveProcess& p) {
  const std::string fields = StatFromState(p);
  return fields.empty() ? '?' : fields[0];
}

long CpuMilliseconds(const LiveProcess& p) {
  std::istringstream fields(StatFromState(p));
  // utime and stime, the 14th and 15th fields, are the 12th and 13th from the state.
  std::string skipped;
  // The state is itself one of the 11 fields skipped. The times are in clock ticks: 25 + 5 at 100
  // a second give 300 ms.
  for (int i = 0; i < 11; ++i) fields >> skipped;
  long user = 0;
  long system = 0;
  if (!(fields >> user >> system)) return 0;
  return (user + system) * 1000 / ::sysconf(_SC_CLK_TCK);
}

// `out` brings what the caller has already read from the pipe. The pipe is drained before the
// wait, as a child blocked on a full one would not exit. A child that reads to the end of its
// stdin needs `p.input` closed beforehand, as RunProcess does.
ProcessResult FinishProcess(LiveProcess& p, std::string out) {
  ProcessResult result;
  if (p.output >= 0) {
    char block[65536];
    for (ssize_t n; (n = ::read(p.output, block, sizeof block)) > 0;) {
      out.append(block, static_cast<size_t>(n));
    }
    ::close(p.output);
  }
  int wstatus = 0;
  if (p.pid > 0 && ::waitpid(p.pid, &wstatus, 0) == p.pid) {
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  }
  // Only now: a terminal drops the bytes not yet read when its other end closes.
  if (p.input >= 0) ::close(p.input);
  result.out = p.output >= 0 ? out : ReadWholeFd(p.outputFile);
  result.err = ReadWholeFd(p.errorFile);
  if (p.inputFile >= 0) {
    // The offset may lie past the end of the file, hence the min below, which then leaves
    // `inputRest` empty.
    result.inputOffset = ::lseek(p.inputFile, 0, SEEK_CUR);
    result.inputFile = ReadWholeFd(p.inputFile);
    result.inputRest = result.inputFile.substr(
        std::min(result.inputFile.size(), static_cast<size_t>(result.inputOffset)));
    ::close(p.inputFile);
  }
  ::close(p.outputFile);
  ::close(p.errorFile);
  p = LiveProcess();
  return result;
}

ProcessResult RunProcess(const ProcessRequest& request) {
  LiveProcess p = StartProcess(request);
  if (p.input >= 0) {
    // The child's stdout is a file, so it reads on or ends: this returns.
    WriteAll(p.input, request.input);
    ::close(p.input);
    // Keeps FinishProcess from closing the same number again.
    p.input = -1;
  }
  return FinishProcess(p, std::string());
}

}  // namespace hexdelta
