// The native tier's code cache: never writable and executable at once, and
// flushed when full without changing what the program does.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "core/decoded_program.h"
#include "machine_test_util.h"
#include "native/engines.h"
#include "native/x86_tier.h"
#include "test_console.h"

namespace hexdelta {
namespace {

struct Mapping {
  uintptr_t start;
  uintptr_t end;
  std::string permissions;
};

std::vector<Mapping> ProcessMappings() {
  std::ifstream maps("/proc/self/maps");
  std::vector<Mapping> mappings;
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range;
    Mapping m{};
    fields >> range >> m.permissions;
    const size_t dash = range.find('-');
    m.start = std::stoull(range.substr(0, dash), nullptr, 16);
    m.end = std::stoull(range.substr(dash + 1), nullptr, 16);
    mappings.push_back(m);
  }
  return mappings;
}

// Loops one after the other: each pass of the run compiles their blocks.
ProgramCode ManyLoops(int loops) {
  std::ostringstream source;
  for (int i = 0; i < loops; ++i) {
    source << '+' << 2 + i % 5 << " while > +" << 1 + i % 3 << " > ( < < - end > ";
  }
  source << ". halt\n";
  std::string digits;
  std::vector<AsmDiagnostic> errors;
  EXPECT_TRUE(Assemble(source.str(), AsmOptions{}, &digits, &errors));
  return ProgramFromDigits(digits);
}

struct Outcome {
  MachineState machine = FreshMachine();
  RunResult result;
  std::string output;
};

Outcome RunWith(const ProgramCode& program, EngineCache* cache) {
  Outcome run;
  TestConsole t("");
  run.result = cache == nullptr ? RunPlain(run.machine, program, t.console, 0)
                                : RunFast(run.machine, program, t.console, RunLimits{}, cache);
  run.output = TestOutput(t);
  return run;
}

// Every compiled block's code lies in a readable, executable page; the
// number of such blocks.
int ExpectCodeInExecutablePages(const EngineCache& cache) {
  const std::vector<Mapping> mappings = ProcessMappings();
  int compiled = 0;
  for (const Block& b : cache.decoded->blocks) {
    if (b.native == nullptr) continue;
    ++compiled;
    const auto at = reinterpret_cast<uintptr_t>(b.native);
    int holding = 0;
    for (const Mapping& m : mappings) {
      if (at < m.start || at >= m.end) continue;
      ++holding;
      EXPECT_EQ(m.permissions.substr(0, 3), "r-x");
    }
    EXPECT_EQ(holding, 1) << std::hex << at;
  }
  return compiled;
}

TEST(NativeTier, CodePagesAreNeverWritableAndExecutable) {
  EngineCache cache;
  cache.makeTier = [] { return MakeX86Tier(X86TierOptions{1, size_t{64} * 1024}); };
  const ProgramCode program = ManyLoops(8);
  RunWith(program, &cache);
  ASSERT_GT(TierStatsOf(cache).chains, 0U);
  const std::vector<Mapping> mappings = ProcessMappings();
  for (const Mapping& m : mappings) {
    EXPECT_FALSE(m.permissions.find('w') != std::string::npos &&
                 m.permissions.find('x') != std::string::npos)
        << std::hex << m.start << "-" << m.end << " " << m.permissions;
  }
  EXPECT_GT(ExpectCodeInExecutablePages(cache), 0);
}

TEST(NativeTier, AFullCacheIsFlushedAndTheRunGoesOn) {
  const ProgramCode program = ManyLoops(60);
  const Outcome plain = RunWith(program, nullptr);
  EngineCache cache;
  cache.makeTier = [] { return MakeX86Tier(X86TierOptions{1, 4096}); };
  const Outcome native = RunWith(program, &cache);
  const TierStats stats = TierStatsOf(cache);
  EXPECT_GT(stats.flushes, 0U);
  EXPECT_GT(stats.chains, stats.flushes);
  EXPECT_EQ(native.output, plain.output);
  EXPECT_EQ(native.result.steps, plain.result.steps);
  EXPECT_EQ(native.result.halted, plain.result.halted);
  EXPECT_EQ(native.machine.dataPointer, plain.machine.dataPointer);
  EXPECT_EQ(native.machine.position, plain.machine.position);
  // After a flush no block keeps code from before it.
  ExpectCodeInExecutablePages(cache);
}

}  // namespace
}  // namespace hexdelta
