// What hexdelta-run reports on standard error with --stats.
#ifndef HEXDELTA_TOOLS_RUN_RUN_STATS_H_
#define HEXDELTA_TOOLS_RUN_RUN_STATS_H_

#include <cstdint>
#include <string>

#include "core/machine.h"
#include "ending/run_ending.h"
#include "native/engines.h"

namespace hexdelta {

struct RunStats {
  RunEnding ending = RunEnding::kHalted;
  // False when the run ended inside the engine (at a read or a write that
  // failed): the engine's count and state are not known there.
  bool stateKnown = true;
  uint64_t steps = 0;
  size_t deepestLoopStack = 0;
  double seconds = 0;
  EngineKind engine = EngineKind::kBlocks;
  TierStats tier;  // the native engine's compiling
};

// Several lines, each ending with a line end. `m` is the state after the run.
std::string FormatRunStats(const RunStats& stats, const MachineState& m);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_RUN_RUN_STATS_H_
