// Totals of a traced run, for --summary and --counts.
#ifndef HEXDELTA_TOOLS_TRACE_SUMMARY_H_
#define HEXDELTA_TOOLS_TRACE_SUMMARY_H_

#include <array>
#include <cstdint>
#include <string>

#include "ending/run_ending.h"
#include "trace/trace.h"

namespace hexdelta {

struct RunSummary {
  uint64_t steps = 0;
  std::array<uint64_t, 16> executed{};  // by opcode, skipped instructions apart
  uint64_t skipped = 0;
  int64_t lowestAddress = kInitialDataPointer;  // data pointer extremes
  int64_t highestAddress = kInitialDataPointer;
  size_t deepestStack = 0;
  int64_t tapeLowest = 0;  // the addresses the tape holds after the last step
  int64_t tapeHighest = kInitialTapeEnd - 1;
};

void CountStep(const TracedStep& step, const MachineState& after, RunSummary* summary);
// Several lines, each ending with a line end.
std::string FormatSummary(const RunSummary& summary, RunEnding ending);

// What a run on the fast engine can tell at its end: the steps, how it
// ended, and the tape, data pointer and loop stack left. When the run ended
// inside the engine (a failed read or write), only how it ended is known.
std::string FormatEndState(uint64_t steps, bool stateKnown, RunEnding ending,
                           const MachineState& m);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_TRACE_SUMMARY_H_
