/*
 * Maps engine kinds to names, to what this build offers and to the functions that run them. Build
 * macros settle availability and the fastest choice at compile time. For a native run,
 * PrepareCache must come before RunEngine, since it stores the tier's factory in the cache that
 * RunFast receives.
 */
#include "native/engines.h"

#include "core/decoded_program.h"

#ifdef HEXDELTA_NATIVE_TIER
#include "native/x86_tier.h"
#endif

namespace hexdelta {

const char* EngineName(EngineKind engine) {
  switch (engine) {
    case EngineKind::kPlain:
      return "plain";
    case EngineKind::kBlocks:
      return "blocks";
    case EngineKind::kNative:
      return "native";
  }
  return "blocks";
}

bool ParseEngine(const std::string& name, EngineKind* engine) {
  // Matching against EngineName keeps the two directions in step; a new kind must be added to this
  // list too. `engine` is left untouched when no name matches.
  for (const EngineKind kind : {EngineKind::kPlain, EngineKind::kBlocks, EngineKind::kNative}) {
    if (name == EngineName(kind)) {
      *engine = kind;
      return true;
    }
  }
  return false;
}

bool EngineAvailable(EngineKind engine) {
#ifdef HEXDELTA_NATIVE_TIER
  static_cast<void>(engine);
  return true;
#else
  return engine != EngineKind::kNative;
#endif
}

EngineKind FastestEngine() {
#if defined(HEXDELTA_PLAIN_ENGINE)
  // Tested first, so this macro wins even in a build that also has the native tier.
  return EngineKind::kPlain;
#elif defined(HEXDELTA_NATIVE_TIER)
  return EngineKind::kNative;
#else
  return EngineKind::kBlocks;
#endif
}

void PrepareCache(EngineKind engine, EngineCache* cache) {
  // Cleared first, so a cache prepared earlier for the native engine does not keep its factory.
  cache->makeTier = nullptr;
#ifdef HEXDELTA_NATIVE_TIER
  if (engine == EngineKind::kNative) cache->makeTier = [] { return MakeX86Tier(); };
#else
  static_cast<void>(engine);
#endif
}

RunResult RunEngine(EngineKind engine, MachineState& m, const ProgramCode& program,
                    Console& console, const RunLimits& limits, EngineCache* cache) {
  if (engine == EngineKind::kPlain) return RunPlain(m, program, console, limits);
  return RunFast(m, program, console, limits, cache);
}

TierStats TierStatsOf(const EngineCache& cache) {
  // Without decoded blocks or a tier, all counts are zero.
  if (!cache.decoded || !cache.decoded->tier) return TierStats{};
  const CodeTier& tier = *cache.decoded->tier;
  // Filled by position, so the order must follow the fields of TierStats.
  return TierStats{tier.chainsCompiled, tier.blocksCompiled, tier.flushes,
                   tier.compileSeconds, tier.unitsCompiled};
}

void RunFastest(MachineState& m, const ProgramCode& program, Console& console) {
  EngineCache cache;
  PrepareCache(FastestEngine(), &cache);
  RunEngine(FastestEngine(), m, program, console, RunLimits{}, &cache);
}

}  // namespace hexdelta
