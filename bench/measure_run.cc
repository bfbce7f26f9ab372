// Runs a command and records its wall time, peak resident size and wait
// status in a file. The harness starts every benchmark through this small
// process because a child's peak resident size starts from its parent's: run
// straight from the harness, every figure would include the harness itself.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace {

int64_t NowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_measure_run RESULT_FILE PROGRAM [ARG...]\n");
    return 2;
  }
  const int64_t start = NowNanoseconds();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("bench_measure_run: fork");
    return 1;
  }
  if (pid == 0) {
    execv(argv[2], argv + 2);
    std::perror("bench_measure_run: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("bench_measure_run: wait4");
      return 1;
    }
  }
  const int64_t elapsed = NowNanoseconds() - start;
  std::FILE* result = std::fopen(argv[1], "w");
  if (result == nullptr) {
    std::perror("bench_measure_run: result file");
    return 1;
  }
  // ru_maxrss is in KiB on Linux.
  std::fprintf(result, "%" PRId64 " %ld %d\n", elapsed, usage.ru_maxrss, status);
  return std::fclose(result) == 0 ? 0 : 1;
}
