// The playground's entry point: one run of a program inside a fresh module
// instance. The worker puts the source and the input in the instance's file
// system; the program's output, standard error and the trace go to character
// devices that hand every byte to JavaScript. A console failure ends the
// instance through _exit, as it ends the interpreter's process.
#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "console/console.h"
#include "core/machine.h"
#include "driver/driver.h"
#include "instance_files.h"
#include "run_status.h"
#include "trace/trace.h"

namespace {

using hexdelta::RunStatus;

constexpr char kTraceDevice[] = "/dev/program-trace";

// Chunks grow while they take little time and shrink when they take long, so
// that progress and output reach the page several times a second and the
// calls between chunks cost little.
constexpr uint64_t kFirstChunkSteps = uint64_t{1} << 16;
// Also bounds the one-step-at-a-time replay that finds where a console
// failure ended a run.
constexpr uint64_t kMaxChunkSteps = uint64_t{1} << 26;
constexpr double kChunkMillis = 50;

// Read by JavaScript after the instance has ended, so it is exact even when a
// console failure ends the run in the middle of a chunk (see singleStepFrom).
double completedSteps = 0;

EM_JS(void, ReportProgress, (double steps), {
  if (Module.onProgress) Module.onProgress(steps);
});

void WriteLine(int fd, std::string line) {
  line.push_back('\n');
  [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
}

// The first steps one at a time through the tracer, each line written as soon
// as its step is done, so that a run ended by the console keeps its trace.
hexdelta::TracedRun RunTracedSteps(hexdelta::MachineState& machine,
                                   const hexdelta::ProgramCode& program,
                                   hexdelta::Console& console, uint64_t traceSteps) {
  const int traceFd = ::open(kTraceDevice, O_WRONLY);
  WriteLine(traceFd, hexdelta::TraceHeader());
  const hexdelta::TracedRun run = hexdelta::RunTraced(
      machine, program, console, traceSteps,
      [traceFd](const hexdelta::TracedStep& step, const hexdelta::MachineState& after) {
        completedSteps = static_cast<double>(step.step);
        WriteLine(traceFd, hexdelta::FormatTraceLine(step.step, step.position,
                                                     step.nibble, step.opcode, after));
        return true;
      });
  ::close(traceFd);
  return run;
}

RunStatus RunProgram(hexdelta::Console& console, uint64_t maxSteps, uint64_t traceSteps,
                     uint64_t singleStepFrom) {
  hexdelta::ProgramCode program;
  if (!hexdelta::LoadSource(hexdelta::kSourcePath, &program))
    return RunStatus::kSourceUnreadable;
  hexdelta::MachineState machine;
  hexdelta::CreateTape(machine);
  uint64_t done = 0;
  if (traceSteps > 0) {
    const uint64_t traced = maxSteps != 0 ? std::min(traceSteps, maxSteps) : traceSteps;
    const hexdelta::TracedRun run = RunTracedSteps(machine, program, console, traced);
    done = run.steps;
    if (run.halted) return RunStatus::kHalted;
    if (done == maxSteps) return RunStatus::kStepLimit;
  }
  uint64_t chunkSteps = kFirstChunkSteps;
  hexdelta::RunLimits limits;
  hexdelta::EngineCache cache;  // decoded once for all of the run's chunks
  for (;;) {
    hexdelta::RunResult r;
    const bool singleStep = done >= singleStepFrom;
    if (singleStep) {
      // The reference loop: one step costs one Step, with nothing to set up.
      r = hexdelta::RunPlain(machine, program, console, 1);
    } else {
      limits.maxSteps = std::min(chunkSteps, singleStepFrom - done);
      if (maxSteps != 0) limits.maxSteps = std::min(limits.maxSteps, maxSteps - done);
      const double started = emscripten_get_now();
      r = hexdelta::RunFast(machine, program, console, limits, &cache);
      const double took = emscripten_get_now() - started;
      if (took < kChunkMillis / 2 && chunkSteps < kMaxChunkSteps) chunkSteps *= 2;
      if (took > kChunkMillis * 2 && chunkSteps > kFirstChunkSteps) chunkSteps /= 2;
    }
    done += r.steps;
    completedSteps = static_cast<double>(done);
    if (r.halted) return RunStatus::kHalted;
    if (done == maxSteps) return RunStatus::kStepLimit;
    // A replay reports nothing; it only looks for the step that fails.
    if (!singleStep) {
      hexdelta::FlushOutput(console);
      ReportProgress(completedSteps);
    }
  }
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE double* hexdelta_completed_steps() { return &completedSteps; }

// Runs the source with the input; a step cap of 0 means none. The first
// `traceSteps` steps go to the trace device, one line each. Steps from
// `singleStepFrom` on are taken one at a time, which a second run uses to
// learn the exact count of a run that a console failure ended. Counts come as
// doubles, exact up to 2^53, because that is what JavaScript passes.
EMSCRIPTEN_KEEPALIVE int32_t hexdelta_run(double maxSteps, double traceSteps,
                                          double singleStepFrom) {
  hexdelta::Console console;
  console.inputFd = ::open(hexdelta::kInputPath, O_RDONLY);
  console.outputFd = ::open(hexdelta::kOutputDevice, O_WRONLY);
  console.errorFd = ::open(hexdelta::kErrorDevice, O_WRONLY);
  completedSteps = 0;
  RunStatus status = RunStatus::kHalted;
  try {
    status = RunProgram(console, static_cast<uint64_t>(maxSteps),
                        static_cast<uint64_t>(traceSteps),
                        static_cast<uint64_t>(singleStepFrom));
  } catch (const std::bad_alloc&) {
    status = RunStatus::kOutOfMemory;
  }
  // What the program wrote before an out-of-memory failure still goes out.
  hexdelta::FlushOutput(console);
  if (status == RunStatus::kOutOfMemory) {
    [[maybe_unused]] const ssize_t n = ::write(console.errorFd, hexdelta::kOutOfMemory,
                                               std::strlen(hexdelta::kOutOfMemory));
  }
  return static_cast<int32_t>(status);
}

}  // extern "C"
