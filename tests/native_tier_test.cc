// The native tier's code cache: never writable and executable at once, and
// flushed when full without changing what the program does; block chains
// compiled as units leave every state as the plain engine does.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "asm/assembler.h"
#include "core/code_tier.h"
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

// A run under the cap (0: none), with the plain engine when `cache` is null.
Outcome RunCapped(const ProgramCode& program, uint64_t cap, EngineCache* cache) {
  Outcome run;
  TestConsole t("");
  run.result = cache == nullptr
                   ? RunPlain(run.machine, program, t.console, cap)
                   : RunFast(run.machine, program, t.console, RunLimits{cap, {}}, cache);
  run.output = TestOutput(t);
  return run;
}

Outcome RunWith(const ProgramCode& program, EngineCache* cache) {
  return RunCapped(program, 0, cache);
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

// Programs whose hot chains leave their units at each kind of link: loops
// entered deeper than the room compiled code starts with, pops that find
// another position, folds that run out of steps, output past the buffer.
// `units`: its hot chains have only links units are made for (a loop
// body going round in one go has not), so that some are compiled as units
// once the tier compiles late enough for the chains to be planned whole.
struct UnitCase {
  const char* name;
  const char* source;
  bool units;
};

const UnitCase kUnitCases[] = {
    {"EntersFiveDeep",
     "+3 while > +2 while > +2 while > +2 while > +2 while > +1 . < - end < - end < - "
     "end "
     "< - end < - end halt\n",
     true},
    {"FoldsInsideEnteredLoops",
     "+9 while > +7 while > +5 while > +3 > + < < - end > > +2 < < < - end < - end "
     "halt\n",
     false},
    {"WritesPastTheBuffer", "+255 while > +255 while > +7 : < - end +255 < - end halt\n",
     true},
    {"InnerLoopsOfChangingLengths",
     "+40 while > + > +3 while > +2 < - end < < - end > while . - end halt\n", true},
    {"PopsToLoopsAfterEachOther",
     "+30 while > +3 while > + < - end > while - end +2 while - end < < - end halt\n",
     false},
};

// The tier compiling a block at its `after`th run.
struct TierAt {
  uint32_t after;
  std::unique_ptr<CodeTier> (*make)();
};

template <uint32_t kAfter>
std::unique_ptr<CodeTier> TierCompilingAt() {
  return MakeX86Tier(X86TierOptions{kAfter, size_t{1} << 20});
}

const TierAt kTiers[] = {
    {1, TierCompilingAt<1>}, {3, TierCompilingAt<3>}, {40, TierCompilingAt<40>}};

class UnitRuns : public ::testing::TestWithParam<std::tuple<UnitCase, TierAt, uint64_t>> {
};

ProgramCode Assembled(const char* source) {
  std::string digits;
  std::vector<AsmDiagnostic> errors;
  EXPECT_TRUE(Assemble(source, AsmOptions{}, &digits, &errors)) << source;
  return ProgramFromDigits(digits);
}

std::vector<Cell> HeldCellsOf(const MachineState& m) {
  std::vector<Cell> cells;
  for (int64_t a = -m.tapeOffset; a < m.tapeEnd; ++a)
    cells.push_back(m.tape[static_cast<size_t>(m.tapeBase + a)]);
  return cells;
}

TEST_P(UnitRuns, LeaveTheStateThePlainEngineLeaves) {
  const auto& [unitCase, tier, cap] = GetParam();
  const ProgramCode program = Assembled(unitCase.source);
  const Outcome plain = RunCapped(program, cap, nullptr);
  EngineCache cache;
  cache.makeTier = tier.make;
  const Outcome native = RunCapped(program, cap, &cache);
  EXPECT_EQ(native.output, plain.output);
  EXPECT_EQ(native.result.steps, plain.result.steps);
  EXPECT_EQ(native.result.halted, plain.result.halted);
  EXPECT_EQ(native.machine.dataPointer, plain.machine.dataPointer);
  EXPECT_EQ(native.machine.position, plain.machine.position);
  EXPECT_EQ(native.machine.haltCount, plain.machine.haltCount);
  EXPECT_EQ(native.machine.loopStack, plain.machine.loopStack);
  EXPECT_EQ(native.machine.tapeEnd, plain.machine.tapeEnd);
  EXPECT_EQ(native.machine.tapeOffset, plain.machine.tapeOffset);
  EXPECT_EQ(HeldCellsOf(native.machine), HeldCellsOf(plain.machine));
}

TEST(NativeTier, CompilesHotChainsAsUnits) {
  for (const UnitCase& unitCase : kUnitCases) {
    if (!unitCase.units) continue;
    EngineCache cache;
    cache.makeTier = TierCompilingAt<40>;
    RunCapped(Assembled(unitCase.source), 0, &cache);
    EXPECT_GT(TierStatsOf(cache).units, 0U) << unitCase.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnitRuns,
    ::testing::Combine(::testing::ValuesIn(kUnitCases), ::testing::ValuesIn(kTiers),
                       ::testing::Values(uint64_t{0}, uint64_t{5000}, uint64_t{77777})),
    [](const ::testing::TestParamInfo<UnitRuns::ParamType>& run) {
      return std::string(std::get<0>(run.param).name) + "_after" +
             std::to_string(std::get<1>(run.param).after) + "_cap" +
             std::to_string(std::get<2>(run.param));
    });

}  // namespace
}  // namespace hexdelta
