#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "fd_bytes.h"

namespace hexdelta {
namespace {

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

ProcessResult RunProcess(const ProcessRequest& request) {
  ::signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the test
  ProcessResult result;
  const int outFd = ::memfd_create("stdout", 0);
  const int errFd = ::memfd_create("stderr", 0);
  int inFd = -1;
  int inPipe[2] = {-1, -1};
  int outPipe[2] = {-1, -1};
  if (request.stdinKind == StdinKind::kFile) {
    inFd = ::memfd_create("stdin", 0);
    WriteAll(inFd, request.input);
    ::lseek(inFd, 0, SEEK_SET);
  } else if (request.stdinKind == StdinKind::kPipe) {
    if (::pipe(inPipe) != 0) return result;
  }
  if (request.stdoutKind == StdoutKind::kReaderGone) {
    if (::pipe(outPipe) != 0) return result;
    ::close(outPipe[0]);
  }

  std::vector<std::string> argv_storage;
  argv_storage.push_back(request.executable);
  argv_storage.insert(argv_storage.end(), request.arguments.begin(),
                      request.arguments.end());
  std::vector<char*> argv;
  argv.reserve(argv_storage.size() + 1);
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);  // the interpreter must ignore it by itself
    if (!request.workingDirectory.empty() &&
        ::chdir(request.workingDirectory.c_str()) != 0)
      _exit(120);
    if (request.stdinKind == StdinKind::kFile) ::dup2(inFd, 0);
    if (request.stdinKind == StdinKind::kPipe) ::dup2(inPipe[0], 0);
    if (request.stdinKind == StdinKind::kClosed) ::close(0);
    switch (request.stdoutKind) {
      case StdoutKind::kCapture:
        ::dup2(outFd, 1);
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
        ::dup2(outPipe[1], 1);
        break;
    }
    ::dup2(request.stderrIntoStdout ? outFd : errFd, 2);
    for (int fd = 3; fd < 64; ++fd) ::close(fd);
    if (request.memoryLimitBytes > 0) {
      const struct rlimit limit = {static_cast<rlim_t>(request.memoryLimitBytes),
                                   static_cast<rlim_t>(request.memoryLimitBytes)};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    if (request.unprivilegedUid != 0 && ::geteuid() == 0 &&
        (::setgid(request.unprivilegedUid) != 0 ||
         ::setuid(request.unprivilegedUid) != 0)) {
      _exit(122);
    }
    ::execv(request.executable.c_str(), argv.data());
    _exit(121);
  }
  std::thread feeder;
  if (request.stdinKind == StdinKind::kPipe) {
    ::close(inPipe[0]);
    feeder = std::thread([&] {
      WriteAll(inPipe[1], request.input);
      ::close(inPipe[1]);
    });
  }
  if (outPipe[1] >= 0) ::close(outPipe[1]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  if (feeder.joinable()) feeder.join();
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  result.out = ReadWholeFd(outFd);
  result.err = ReadWholeFd(errFd);
  if (inFd >= 0) {
    result.inputOffset = ::lseek(inFd, 0, SEEK_CUR);
    ::close(inFd);
  }
  ::close(outFd);
  ::close(errFd);
  return result;
}

}  // namespace hexdelta
