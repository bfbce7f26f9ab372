// The step loop on programs held in memory: the plain reference loop beside
// the fast engine, on the benchmark programs and the examples.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/machine.h"
#include "driver/driver.h"
#include "micro_benches.h"
#include "micro_support.h"

namespace hexdelta {
namespace {

struct LoopProgram {
  std::string name;
  ProgramCode code;
  std::string input;  // the lines its reads take
};

using RunFunction = RunResult (*)(MachineState&, const ProgramCode&, Console&, uint64_t);

// One memory file serves the whole benchmark and is rewound before each iteration, so a program
// that reads gets the same lines every time. The console, machine and tape are made anew, so no
// run starts from the state another left.
void RunLoop(benchmark::State& state, RunFunction run, const LoopProgram* program) {
  const int inputFd = OpenMemoryInput(program->input);
  uint64_t steps = 0;
  for (auto _ : state) {
    ::lseek(inputFd, 0, SEEK_SET);
    Console console = NullConsole(inputFd);
    MachineState m;
    // Making the tape is inside the timed loop, so its cost counts in the figures of both engines.
    CreateTape(m);
    const RunResult result = run(m, program->code, console, 0);
    FlushOutput(console);
    steps += result.steps;
    benchmark::DoNotOptimize(m.dataPointer);
  }
  ::close(inputFd);
  state.SetItemsProcessed(static_cast<int64_t>(steps));
  // The steps are already summed over the iterations, and kIsRate divides that sum by the measured
  // time: 3000 steps in 0.5 s show as 6000 steps/s.
  state.counters["steps/s"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}

// Loads `source` (and `input`, when named) into a program; false when absent.
bool AddProgram(const std::string& name, const std::string& source,
                const std::string& input, std::vector<LoopProgram>* programs) {
  std::string bytes;
  std::string err;
  // A missing file is reported and its program left out, so the rest can still be measured.
  if (!ReadWholeFile(source, &bytes, &err)) {
    std::fprintf(stderr, "hexdelta_microbench: skipping %s (%s)\n", name.c_str(),
                 err.c_str());
    return false;
  }
  LoopProgram program;
  program.name = name;
  program.code = LoadSourceFromMemory(bytes);
  // An empty name means the program takes no input and runs on an empty memory file.
  if (!input.empty() && !ReadWholeFile(input, &program.input, &err)) {
    std::fprintf(stderr, "hexdelta_microbench: skipping %s (%s)\n", name.c_str(),
                 err.c_str());
    return false;
  }
  programs->push_back(std::move(program));
  return true;
}

}  // namespace

void RegisterStepLoopBenchmarks() {
  // Kept for the process's lifetime: the registered benchmarks point into it.
  static std::vector<LoopProgram> programs;
  const std::string bench = BenchDir() + "/programs/";
  for (const char* name :
       {"compute_q", "stack_q", "sweep_right_q", "sweep_left_q", "output_q"}) {
    AddProgram(name, bench + name + ".hex", "", &programs);
  }
  const std::string examples = ExamplesDir() + "/";
  AddProgram("hello", examples + "hello.hex", "", &programs);
  AddProgram("double", examples + "double.hex", examples + "double.in", &programs);
  // Pointers are taken only after the last AddProgram, because a push_back may move the elements.
  // The loop variable must stay a reference, or the benchmarks would point at a copy that is gone.
  for (const LoopProgram& program : programs) {
    benchmark::RegisterBenchmark(("RunPlain/" + program.name).c_str(), RunLoop,
                                 static_cast<RunFunction>(&RunPlain), &program)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("RunFast/" + program.name).c_str(), RunLoop,
                                 static_cast<RunFunction>(&RunFast), &program)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace hexdelta
