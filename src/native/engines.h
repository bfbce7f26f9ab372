// The engines a tool may run a program with, and the fastest of them that
// this build and processor have.
#ifndef HEXDELTA_NATIVE_ENGINES_H_
#define HEXDELTA_NATIVE_ENGINES_H_

#include <cstdint>
#include <string>

#include "console/console.h"
#include "core/machine.h"

namespace hexdelta {

enum class EngineKind : uint8_t {
  kPlain,   // one Step per instruction
  kBlocks,  // the block interpreter with its loop folds
  kNative,  // the blocks, hot chains of them compiled to machine code
};

const char* EngineName(EngineKind engine);
// False for a name that is no engine's.
bool ParseEngine(const std::string& name, EngineKind* engine);
bool EngineAvailable(EngineKind engine);
EngineKind FastestEngine();

// Sets the cache up for the engine: the native one gives it its code tier.
void PrepareCache(EngineKind engine, EngineCache* cache);

// Runs with the engine; `cache` must have been prepared for it (kPlain
// needs none).
RunResult RunEngine(EngineKind engine, MachineState& m, const ProgramCode& program,
                    Console& console, const RunLimits& limits, EngineCache* cache);

// What the code tier did in the runs made with the cache.
struct TierStats {
  uint64_t chains = 0;
  uint64_t blocks = 0;
  uint64_t flushes = 0;
  double seconds = 0;
  uint64_t units = 0;
};
TierStats TierStatsOf(const EngineCache& cache);

// Runs until the program halts, with the fastest engine (the plain one in
// a build with HEXDELTA_PLAIN_ENGINE, for comparison).
void RunFastest(MachineState& m, const ProgramCode& program, Console& console);

}  // namespace hexdelta

#endif  // HEXDELTA_NATIVE_ENGINES_H_
