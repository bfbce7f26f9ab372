// The debugger's going back, measured on a long run: how long reverse-step 1
// takes at the end of about a billion steps, and reverse-continue to a watch
// hit about a hundred million steps back, with the checkpoints' memory; and
// how the forward run compares with the engine alone.
//   bench_debug_reverse [PROGRAM.hda [WATCHED_ADDRESS]]
// Without a program, both of bench/debug: long_run, whose loops the engine
// takes whole, and long_write, whose loops write and run step by step. The
// program's output is dropped.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "console/console.h"
#include "core/machine.h"
#include "debug/session.h"
#include "driver/driver.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool Load(const std::string& path, hexdelta::ProgramCode* program) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string digits;
  std::vector<hexdelta::SourceSpan> spans;
  std::vector<hexdelta::AsmDiagnostic> errors;
  if (!in || !hexdelta::Assemble(text.str(), hexdelta::AsmOptions{}, &digits, &spans,
                                 &errors)) {
    std::fprintf(stderr, "bench_debug_reverse: cannot assemble %s\n", path.c_str());
    return false;
  }
  *program = hexdelta::LoadSourceFromMemory(digits);
  return true;
}

// The run to its end on the fast engine, as the interpreter makes it.
double EngineAlone(const hexdelta::ProgramCode& program, uint64_t* steps) {
  hexdelta::MachineState m;
  hexdelta::CreateTape(m);
  hexdelta::Console console;
  console.outputFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const Clock::time_point start = Clock::now();
  *steps = hexdelta::RunFast(m, program, console).steps;
  hexdelta::FlushOutput(console);
  const double took = SecondsSince(start);
  ::close(console.outputFd);
  return took;
}

int Measure(const std::string& path, int64_t watched) {
  hexdelta::ProgramCode program;
  if (!Load(path, &program)) return 1;

  uint64_t engineSteps = 0;
  const double engine = EngineAlone(program, &engineSteps);
  std::printf("program: %s, %llu steps\n", path.c_str(),
              static_cast<unsigned long long>(engineSteps));
  std::printf("engine alone to the end:         %8.3f s  (%.2f G steps/s)\n", engine,
              static_cast<double>(engineSteps) / engine / 1e9);

  hexdelta::DebugSession s;
  s.io.sink = [](const uint8_t*, size_t) { return true; };
  hexdelta::StartSession(s, program, hexdelta::SessionOptions{});
  Clock::time_point start = Clock::now();
  hexdelta::Continue(s, 1);
  const double forward = SecondsSince(start);
  const uint64_t end = s.steps;
  std::printf("debugger continue to the end:    %8.3f s  (%.2f G steps/s)\n", forward,
              static_cast<double>(end) / forward / 1e9);
  std::printf("checkpoints: %zu, %.1f KiB of a %zu MiB budget\n",
              s.checkpoints.checkpoints.size(),
              static_cast<double>(s.checkpoints.bytes) / 1024,
              s.checkpoints.budget >> 20);

  double slowest = 0;
  double total = 0;
  constexpr int kTries = 5;
  for (int i = 0; i < kTries; ++i) {
    start = Clock::now();
    hexdelta::ReverseStep(s, 1);
    const double took = SecondsSince(start);
    slowest = std::max(slowest, took);
    total += took;
    hexdelta::StepForward(s, 1);
  }
  std::printf("reverse-step 1 at the end:       %8.2f ms mean, %.2f ms slowest of %d\n",
              total / kTries * 1e3, slowest * 1e3, kTries);

  hexdelta::AddWatch(s, watched);
  start = Clock::now();
  const hexdelta::Stop stop = hexdelta::ReverseContinue(s);
  const double back = SecondsSince(start);
  if (stop.reason != hexdelta::StopReason::kWatch) {
    std::fprintf(stderr, "bench_debug_reverse: no change of [%lld] before the end\n",
                 static_cast<long long>(watched));
    return 1;
  }
  std::printf("reverse-continue to the watch:   %8.3f s  (%llu steps back, to step %llu)\n",
              back, static_cast<unsigned long long>(end - s.steps),
              static_cast<unsigned long long>(s.steps));
  std::printf("checkpoints after going back: %zu, %.1f KiB\n", s.checkpoints.checkpoints.size(),
              static_cast<double>(s.checkpoints.bytes) / 1024);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // w, the cell both programs change once near their end.
  const int64_t watched = argc > 2 ? std::atoll(argv[2]) : hexdelta::kInitialDataPointer + 4;
  if (argc > 1) return Measure(argv[1], watched);
  for (const char* name : {"long_run.hda", "long_write.hda"}) {
    if (Measure(std::string(HEXDELTA_DEBUG_BENCH_DIR) + "/" + name, watched) != 0) return 1;
    std::printf("\n");
  }
  return 0;
}
