// Runs that tests and fuzzers feed with a fixed input: a "," that finds no
// complete line would end the process, so such runs stop just before it.
#ifndef HEXDELTA_TESTS_RUN_PLAN_H_
#define HEXDELTA_TESTS_RUN_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "core/machine.h"
#include "test_console.h"

namespace hexdelta {

// Lines a reader can take from `input`: lead bytes may swallow a line end,
// and some two-byte forms end a line, so the channel's decoder counts them.
inline size_t CompleteLines(std::string_view input) {
  size_t lines = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
  for (size_t at = 0; at < input.size();) {
    const DecodedLine line = DecodeLine(bytes + at, input.size() - at);
    if (!line.complete) break;
    ++lines;
    at += line.consumed;
  }
  return lines;
}

struct RunPlan {
  uint64_t cap = 0;                 // steps the run can be given
  std::vector<uint64_t> readSteps;  // step numbers (from 1) of its reads
};

// Runs the reference loop from `m` for up to `cap` steps, stopping before a
// read that would find no line of `input` left.
inline RunPlan PlanRun(MachineState m, const ProgramCode& program, uint64_t cap,
                       std::string_view input) {
  RunPlan plan;
  if (program.codeLength == 0) return plan;
  const size_t lines = CompleteLines(input);
  TestConsole t(input);
  RunResult result;
  while (result.steps < cap) {
    if (NextStepReads(m, program)) {
      if (plan.readSteps.size() == lines) break;
      plan.readSteps.push_back(result.steps + 1);
    }
    if (!RunOneStep(m, program, t.console, result)) break;
  }
  // A run that halts keeps the whole cap, so that an engine that misses the
  // halt runs on past it and shows it.
  plan.cap = result.halted ? cap : result.steps;
  return plan;
}

}  // namespace hexdelta

#endif  // HEXDELTA_TESTS_RUN_PLAN_H_
