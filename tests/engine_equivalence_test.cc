// The fast engine against the reference loop: on the benchmark programs and
// on thousands of random programs, both must write the same bytes, have
// written the same bytes whenever a line is read, take the same number of
// steps and leave the same state, also when a step cap stops them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "asm/assembler.h"
#include "core/code_tier.h"
#include "core/machine.h"
#include "core/tape_storage.h"
#include "machine_test_util.h"
#include "optimiser_shapes.h"
#ifdef HEXDELTA_NATIVE_TIER
#include "native/x86_tier.h"
#endif
#include "random_digits.h"
#include "run_plan.h"
#include "test_console.h"

namespace hexdelta {
namespace {

using Engine = RunResult (*)(MachineState&, const ProgramCode&, Console&, uint64_t);
using TierMaker = std::unique_ptr<CodeTier> (*)();

#ifdef HEXDELTA_NATIVE_TIER
// A small cache, so that the longer programs flush it now and then.
constexpr size_t kSmallCodeCache = size_t{16} * 1024;

// The native tier compiling a block at its first run, so that the small
// programs here reach compiled code; at its second, when the run has shown
// where the block leads and the chains are longer; or at its fourth, when
// the loops it opens have been planned and their folds are compiled too.
std::unique_ptr<CodeTier> TierAtFirstRun() {
  return MakeX86Tier(X86TierOptions{1, kSmallCodeCache});
}
std::unique_ptr<CodeTier> TierAtSecondRun() {
  return MakeX86Tier(X86TierOptions{2, kSmallCodeCache});
}
std::unique_ptr<CodeTier> TierAtFourthRun() {
  return MakeX86Tier(X86TierOptions{4, kSmallCodeCache});
}

template <TierMaker kTier, uint32_t chainRuns = kDefaultChainAfterRuns>
RunResult RunNative(MachineState& m, const ProgramCode& program, Console& console,
                    uint64_t cap) {
  EngineCache cache;
  cache.makeTier = kTier;
  cache.chainAfterRuns = chainRuns;
  return RunFast(m, program, console, RunLimits{cap, {}}, &cache);
}
#endif

// The fast engine with chains planned after a block's `runs` runs.
template <uint32_t runs>
RunResult RunFastWithChainsAfter(MachineState& m, const ProgramCode& program,
                                 Console& console, uint64_t maxSteps) {
  EngineCache cache;
  cache.chainAfterRuns = runs;
  return RunFast(m, program, console, RunLimits{maxSteps, {}}, &cache);
}

struct FastEngine {
  const char* name;
  Engine run;
  TierMaker tier;
  uint32_t chainAfterRuns = kDefaultChainAfterRuns;
};

// Every engine that must do what the reference loop does. The default
// plans chains after 16 runs, and plans them again and drops them as real
// runs make them; chains from a block's first run reach short runs; the
// blocks alone run no chain. With the native tier, chains from the first
// run go until the tier compiles at the fourth.
const std::vector<FastEngine>& FastEngines() {
  static const std::vector<FastEngine> engines = {
      {"blocks, chains by default", RunFast, nullptr},
      {"blocks alone", RunFastWithChainsAfter<0>, nullptr, 0},
      {"chains from a block's first run", RunFastWithChainsAfter<1>, nullptr, 1},
#ifdef HEXDELTA_NATIVE_TIER
      {"native at the first run", RunNative<TierAtFirstRun>, TierAtFirstRun},
      {"native at the second run", RunNative<TierAtSecondRun>, TierAtSecondRun},
      {"native at the fourth run", RunNative<TierAtFourthRun>, TierAtFourthRun},
      {"native at the fourth run, chains from the first", RunNative<TierAtFourthRun, 1>,
       TierAtFourthRun, 1},
#endif
  };
  return engines;
}

// Where a run starts: a fresh machine with these fields changed.
struct StartState {
  int64_t position = 0;
  int64_t dataPointer = kInitialDataPointer;
  int32_t direction = 1;
  int32_t skipDepth = 0;
  int32_t previousNibble = 0;
  int32_t haltCount = 0;
  std::vector<int64_t> loopStack;
  // Cells written from address cellsFrom on, the tape grown to hold them.
  int64_t cellsFrom = 0;
  std::vector<Cell> cells;
  // Storage beyond the held cells at either end, so that a fold may reach
  // past the held range with no growth first.
  int64_t storageRoom = 0;
};

MachineState MakeMachine(const StartState& s) {
  MachineState m = FreshMachine();
  m.position = s.position;
  m.dataPointer = s.dataPointer;
  m.direction = s.direction;
  m.skipDepth = s.skipDepth;
  m.previousNibble = s.previousNibble;
  m.haltCount = s.haltCount;
  m.loopStack = s.loopStack;
  for (size_t i = 0; i < s.cells.size(); ++i) {
    WriteCell(m, s.cellsFrom + static_cast<int64_t>(i), s.cells[i]);
  }
  if (s.storageRoom != 0) ReserveTape(m, s.storageRoom, m.tapeEnd + s.storageRoom);
  return m;
}

// The storage a table's runs start with: as a fresh machine has it, or with
// room on both sides.
enum class Storage { kFresh, kRoomOnBothSides };

StartState StartWith(Storage storage) {
  StartState start;
  if (storage == Storage::kRoomOnBothSides) start.storageRoom = 100;
  return start;
}

std::string StorageName(Storage storage) {
  return storage == Storage::kFresh ? "FreshStorage" : "RoomOnBothSides";
}

void PrintTo(Storage storage, std::ostream* os) { *os << StorageName(storage); }

// A cap well past the end of a run of `steps`, so that a fold is free to run
// to its own end: bounded, for runs that never end.
uint64_t CapPastTheEnd(uint64_t steps) { return 100 * steps + 1000; }

struct Outcome {
  MachineState machine;
  RunResult result;
  std::string output;
  // For each read: every byte standard output had received when it began.
  std::vector<std::string> writtenAtReads;
};

// One call for the whole plan.
Outcome RunWhole(Engine engine, const StartState& start, const ProgramCode& program,
                 const RunPlan& plan, const std::string& input) {
  Outcome o{MakeMachine(start), {}, {}, {}};
  TestConsole t(input);
  o.result = engine(o.machine, program, t.console, plan.cap);
  o.output = TestOutput(t);
  return o;
}

// One call per read, each ending with the read, so that what reached the
// output file by then (nothing is flushed by the test) shows the order of
// output and reads; then a last call for the rest of the plan.
Outcome RunReadByRead(Engine engine, const StartState& start, const ProgramCode& program,
                      const RunPlan& plan, const std::string& input) {
  Outcome o{MakeMachine(start), {}, {}, {}};
  TestConsole t(input);
  uint64_t done = 0;
  for (const uint64_t readStep : plan.readSteps) {
    const uint64_t want = readStep - done;
    const RunResult r = engine(o.machine, program, t.console, want);
    done += r.steps;
    o.result.halted = r.halted;
    o.result.deepestLoopStack = std::max(o.result.deepestLoopStack, r.deepestLoopStack);
    o.writtenAtReads.push_back(ReadWholeFd(t.console.outputFd));
    if (r.halted || r.steps != want) break;
  }
  if (done < plan.cap && !o.result.halted) {
    const RunResult r = engine(o.machine, program, t.console, plan.cap - done);
    done += r.steps;
    o.result.halted = r.halted;
    o.result.deepestLoopStack = std::max(o.result.deepestLoopStack, r.deepestLoopStack);
  }
  o.result.steps = done;
  o.output = TestOutput(t);
  return o;
}

std::string HeldCells(const MachineState& m) {
  const Cell* first = m.tape.get() + m.tapeBase - m.tapeOffset;
  return std::string(reinterpret_cast<const char*>(first),
                     static_cast<size_t>(TapeSize(m)));
}

void ExpectSameState(const MachineState& a, const MachineState& b) {
  EXPECT_EQ(b.tapeEnd, a.tapeEnd);
  EXPECT_EQ(b.tapeOffset, a.tapeOffset);
  EXPECT_EQ(b.dataPointer, a.dataPointer);
  EXPECT_EQ(b.direction, a.direction);
  EXPECT_EQ(b.loopStack, a.loopStack);
  EXPECT_EQ(b.skipDepth, a.skipDepth);
  EXPECT_EQ(b.previousNibble, a.previousNibble);
  EXPECT_EQ(b.haltCount, a.haltCount);
  EXPECT_EQ(b.position, a.position);
  EXPECT_EQ(HeldCells(b), HeldCells(a));
}

void ExpectSameOutcome(const Outcome& plain, const Outcome& fast) {
  EXPECT_EQ(fast.result.steps, plain.result.steps);
  EXPECT_EQ(fast.result.halted, plain.result.halted);
  EXPECT_EQ(fast.result.deepestLoopStack, plain.result.deepestLoopStack);
  EXPECT_EQ(fast.output, plain.output);
  EXPECT_EQ(fast.writtenAtReads, plain.writtenAtReads);
  ExpectSameState(plain.machine, fast.machine);
}

void ExpectEnginesAgree(const StartState& start, const ProgramCode& program, uint64_t cap,
                        const std::string& input) {
  const RunPlan plan = PlanRun(MakeMachine(start), program, cap, input);
  if (plan.cap == 0) return;  // a cap of 0 would mean no cap at all
  const Outcome plain = RunWhole(RunPlain, start, program, plan, input);
  const Outcome plainByRead = RunReadByRead(RunPlain, start, program, plan, input);
  for (const FastEngine& engine : FastEngines()) {
    SCOPED_TRACE(engine.name);
    {
      SCOPED_TRACE("one call");
      ExpectSameOutcome(plain, RunWhole(engine.run, start, program, plan, input));
    }
    {
      SCOPED_TRACE("one call per read");
      ExpectSameOutcome(plainByRead,
                        RunReadByRead(engine.run, start, program, plan, input));
    }
  }
}

// Random input lines in every notation the reads accept, and the bytes the
// line reader handles apart: CR, NUL, lead bytes.
std::string RandomLine(std::mt19937_64& random) {
  static const char* const kPieces[] = {"0",
                                        "1",
                                        "7",
                                        "42",
                                        "255",
                                        "256",
                                        "-1",
                                        "-12",
                                        "+5",
                                        "$",
                                        "$1F",
                                        "-$ff",
                                        "$A5416",
                                        "%",
                                        "%1010",
                                        "%102",
                                        "%11011100100011",
                                        " ",
                                        "\t",
                                        "  ",
                                        "\r",
                                        "abc",
                                        "12abc",
                                        "0x1F",
                                        "+-5",
                                        "- 5",
                                        "4294967297",
                                        "-2147483648",
                                        "99999999999",
                                        "\xc3\xa9",
                                        "\xe2\x82\xac",
                                        "\xf0\x9f\x98\x80",
                                        "\xc0\x8a",
                                        "\xc0\x8d",
                                        "\xe0\x80\xb5",
                                        "\x80",
                                        "$\xc3\xa9",
                                        "%1\r0"};
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> count(0, 3);
  std::string line;
  for (int i = count(random); i > 0; --i) line += kPieces[piece(random)];
  const int ending = static_cast<int>(random() % 10);
  if (ending == 0) return line + std::string(1, '\0');
  if (ending == 1) return line + "\r\n";
  return line + "\n";
}

// Digits chosen by the opcode they make after the previous digit, leaning
// to brackets, jumps and halt marks so that loops, skips and halts happen.
constexpr std::array<int, 16> kControlWeights = {6, 6, 6, 5, 2, 2, 2, 6,
                                                 6, 3, 2, 2, 1, 2, 2, 3};
// Leaning to writes of cells that change between them, so that runs of
// writes of one cell, two- and three-digit numbers and two-byte characters
// happen.
constexpr std::array<int, 16> kWriteWeights = {1, 1, 5, 1, 1, 8, 8, 2,
                                               2, 4, 1, 1, 1, 1, 1, 1};

std::string RandomDigits(std::mt19937_64& random, size_t length,
                         const std::array<int, 16>& weights = kControlWeights) {
  return RandomDigitsByOpcode(random, length, weights);
}

// Assembler text of loops that the engine folds and of their near misses:
// clear, counter and multiply loops with odd and even steps, doubling
// counters, scans by one and by two cells, loops that move the data pointer
// while they change cells, loops with a write, a read, a halt mark or a
// turn of direction inside, and loops inside loops.
std::string RandomLoopBody(std::mt19937_64& random, int depth) {
  static const char* const kPieces[] = {"+", "-",     "+",     "-",   ">", "<",
                                        "(", "+2",    "-3",    "+4",  ".", ":",
                                        ",", "pad _", "pad @", "halt"};
  // Scans: the pass only moves.
  if (random() % 6 == 0) {
    return random() % 2 == 0 ? " >" + std::to_string(1 + random() % 2)
                             : " <" + std::to_string(1 + random() % 2);
  }
  // The first change is the tested cell's: by one, by odd and even steps,
  // or doubled.
  static const char* const kCounters[] = {" -",  " -",  " +", " -3",  " +5",
                                          " -2", " +4", " (", " ( +", " -128"};
  std::string body = kCounters[random() % std::size(kCounters)];
  int64_t moved = 0;
  for (uint64_t n = random() % 6; n > 0; --n) {
    const uint64_t pick = random() % 100;
    if (pick < 55) {
      body += " -";  // a counter step, most of the time
    } else if (pick < 75) {
      const int64_t by = static_cast<int64_t>(random() % 4) - 2;
      moved += by < 0 ? by : by + 1;
      body += by < 0 ? " <" + std::to_string(-by) : " >" + std::to_string(by + 1);
      body += random() % 2 == 0 ? " +" + std::to_string(1 + random() % 3) : " -";
    } else if (pick < 92 || depth >= 2) {
      // The near misses are rare, so that most loops fold.
      body += " ";
      body += kPieces[random() % (random() % 4 == 0 ? std::size(kPieces) : 10)];
    } else {
      body += " while" + RandomLoopBody(random, depth + 1) + " end";
    }
  }
  // Most passes come back to the cell they test; the others scan or wander.
  if (random() % 4 != 0 && moved != 0) {
    body += moved > 0 ? " <" + std::to_string(moved) : " >" + std::to_string(-moved);
  } else if (random() % 3 == 0) {
    body += random() % 2 == 0 ? " >" : " <2";
  }
  return body;
}

std::string RandomLoopProgram(std::mt19937_64& random) {
  std::string source;
  // Cells not 0 in a row, up to an end of the tape now and then, so that
  // scans meet them and grow the tape.
  const bool right = random() % 2 == 0;
  const uint64_t filled = random() % 4 == 0 ? 30 + random() % 10 : random() % 6;
  for (uint64_t i = 0; i < filled; ++i) {
    source += " +" + std::to_string(1 + random() % 5) + (right ? " >" : " <");
  }
  if (filled != 0) source += (right ? " <" : " >") + std::to_string(filled);
  // Near an end of the tape, so that the loops grow it.
  if (random() % 4 == 0) source += random() % 2 == 0 ? " >26" : " <35";
  for (uint64_t n = 1 + random() % 3; n > 0; --n) {
    if (random() % 2 == 0) source += " +" + std::to_string(1 + random() % 9);
    source += " while" + RandomLoopBody(random, 0) + " end";
    if (random() % 3 == 0) source += " .";
  }
  if (random() % 8 != 0) source += " halt";
  return source;
}

// Loops in loops as translated programs make them, so that the passes that
// run inner loops fold: copies and transfers driven by the outer counter,
// inner counters set to a constant first (0 now and then) or met as an
// earlier inner loop left them, once-only "if" blocks, deeper nests, and
// the near misses: odd, even and doubling steps, a write, a read, a halt
// mark, a turn of direction or a pop of the outer loop's entry inside, and
// cells on both sides of the pointer so that the tape grows at either end.
std::string Move(int by) {
  if (by == 0) return "";
  return by < 0 ? " <" + std::to_string(-by) : " >" + std::to_string(by);
}

std::string NestedLoopBody(std::mt19937_64& random, int depth) {
  static const char* const kCounters[] = {" -",  " -",  " -", " +",   " -3",
                                          " +5", " -2", " (", " -128"};
  static const char* const kMisses[] = {" .", " ,",  " pad _", " pad @", " ]",
                                        " >", " <2", " +2",    " -"};
  std::string body = kCounters[random() % std::size(kCounters)];
  for (uint64_t n = 1 + random() % 3; n > 0; --n) {
    const uint64_t pick = random() % 100;
    const int distance = 1 + static_cast<int>(random() % 3);
    const bool left = random() % 2 == 0;
    const std::string go = (left ? " <" : " >") + std::to_string(distance);
    const std::string back = (left ? " >" : " <") + std::to_string(distance);
    if (pick < 65 && depth < 3) {
      body += go;
      const uint64_t start = random() % 4;
      if (start == 0) body += " clear";
      if (start == 1) body += " set " + std::to_string(random() % 6);
      std::string inner;
      if (random() % 3 == 0) {
        inner = NestedLoopBody(random, depth + 1);
      } else {
        // A transfer or copy to cells around the outer loop's.
        inner = kCounters[random() % (random() % 3 == 0 ? std::size(kCounters) : 3)];
        for (uint64_t t = 1 + random() % 2; t > 0; --t) {
          const int to = static_cast<int>(random() % 11) - 5;
          inner += back;
          inner += Move(to);
          if (random() % 3 == 0) {
            inner += " -";
          } else {
            inner += " +";
            inner += std::to_string(1 + random() % 3);
          }
          inner += Move(-to);
          inner += go;
        }
      }
      body += random() % 5 == 0 ? " if" : " while";
      body += inner;
      body += " end";
      body += back;
    } else if (pick < 85) {
      body += go;
      body += " +";
      body += std::to_string(1 + random() % 4);
      body += back;
    } else {
      body += kMisses[random() % std::size(kMisses)];
    }
  }
  return body;
}

std::string NestedLoopProgram(std::mt19937_64& random) {
  std::string source;
  for (uint64_t i = random() % 5; i > 0; --i) {
    source += " +" + std::to_string(1 + random() % 4) + " >";
  }
  // Near an end of the tape, so that the folds grow it.
  if (random() % 2 == 0) {
    const int near = static_cast<int>(random() % 9);
    source += random() % 2 == 0 ? Move(23 + near) : Move(-32 - near);
  }
  for (uint64_t n = 1 + random() % 2; n > 0; --n) {
    if (random() % 6 != 0) source += " +" + std::to_string(1 + random() % 12);
    source += " while" + NestedLoopBody(random, 0) + " end";
    if (random() % 3 == 0) source += " .";
  }
  if (random() % 8 != 0) source += " halt";
  return source;
}

TEST(EngineEquivalence, RandomNestedLoops) {
  std::mt19937_64 random(2612);
  std::string input;
  for (int i = 1; i < 40; ++i) input += std::to_string(i * 53 % 256) + "\n";
  for (int i = 0; i < 1500; ++i) {
    // An "if" around a body that loses track of the data pointer cannot be
    // assembled: such a program is drawn again.
    std::string source;
    std::string digits;
    for (bool made = false; !made;) {
      source = NestedLoopProgram(random);
      std::vector<AsmDiagnostic> errors;
      made = Assemble(source, AsmOptions{}, &digits, &errors);
    }
    // Caps that often fall inside a fold.
    const uint64_t cap = 1 + random() % (i % 4 == 0 ? 2000000 : 30000);
    SCOPED_TRACE("source" + source + ", cap " + std::to_string(cap));
    ExpectEnginesAgree(StartState{}, ProgramFromDigits(digits), cap, input);
    if (testing::Test::HasFailure()) break;
  }
}

TEST(EngineEquivalence, RandomLoops) {
  std::mt19937_64 random(1003);
  std::string input;
  for (int i = 1; i < 40; ++i) input += std::to_string(i * 37 % 256) + "\n";
  for (int i = 0; i < 1500; ++i) {
    const std::string source = RandomLoopProgram(random);
    std::string digits;
    std::vector<AsmDiagnostic> errors;
    ASSERT_TRUE(Assemble(source, AsmOptions{}, &digits, &errors))
        << source << ": " << (errors.empty() ? "" : errors[0].message);
    const uint64_t cap = 1 + random() % (i % 4 == 0 ? 200000 : 20000);
    SCOPED_TRACE("source" + source + ", cap " + std::to_string(cap));
    ExpectEnginesAgree(StartState{}, ProgramFromDigits(digits), cap, input);
    if (testing::Test::HasFailure()) break;
  }
}

// Lines of small numbers, with 0 and numbers past a byte among them, so that
// a count read over a known one is short, skips its loop, or wraps.
std::string ShapeInput() {
  std::string input;
  for (const char* line : {"3", "0", "2", "257", "1", "-1", "5", "$10", "0", "4"}) {
    input += std::string(line) + "\n";
  }
  return input + input;
}

// A program of optimiser_shapes.h that the assembler can place, and its digits.
std::string ShapedDigits(std::mt19937_64& random, std::string* source) {
  RandomPick pick{&random};
  std::string digits;
  for (bool made = false; !made;) {
    *source = ShapedProgram(pick);
    std::vector<AsmDiagnostic> errors;
    made = Assemble(*source, AsmOptions{}, &digits, &errors);
  }
  return digits;
}

TEST(EngineEquivalence, RandomProgramsOfWhatTheOptimiserChanges) {
  std::mt19937_64 random(7351);
  const std::string input = ShapeInput();
  for (int i = 0; i < 1500; ++i) {
    std::string source;
    const std::string digits = ShapedDigits(random, &source);
    const uint64_t cap = 1 + random() % (i % 4 == 0 ? 300000 : 3000);
    SCOPED_TRACE("source" + source + ", cap " + std::to_string(cap));
    ExpectEnginesAgree(StartState{}, ProgramFromDigits(digits), cap, input);
    if (testing::Test::HasFailure()) break;
  }
}

// The short ones under every cap up to their end, so that a cap falls between
// any two steps of known bytes, unrolled loops and chains.
TEST(EngineEquivalence, ShortProgramsOfWhatTheOptimiserChangesStopAfterEachStep) {
  std::mt19937_64 random(9173);
  const std::string input = ShapeInput();
  constexpr uint64_t kLongest = 300;
  for (int tried = 0, kept = 0; kept < 100 && tried < 5000; ++tried) {
    std::string source;
    const ProgramCode program = ProgramFromDigits(ShapedDigits(random, &source));
    MachineState m = FreshMachine();
    TestConsole t(input);
    const uint64_t steps =
        RunPlain(m, program, t.console,
                 PlanRun(FreshMachine(), program, kLongest + 1, input).cap)
            .steps;
    if (steps > kLongest) continue;
    ++kept;
    for (uint64_t cap = 1; cap <= steps + 1; ++cap) {
      const uint64_t given = cap > steps ? CapPastTheEnd(steps) : cap;
      SCOPED_TRACE("source" + source + ", cap " + std::to_string(given));
      ExpectEnginesAgree(StartState{}, program, given, input);
      if (testing::Test::HasFailure()) return;
    }
  }
}

// Nests made by hand, each run under every cap up to its end, so that a cap
// falls on every step of a fold, and then under one past its end.
struct NestCase {
  const char* name;
  const char* source;
};

void PrintTo(const NestCase& c, std::ostream* os) { *os << c.name; }

class Nests : public testing::TestWithParam<std::tuple<NestCase, Storage>> {};

TEST_P(Nests, AgreeUnderEveryCap) {
  const auto& [c, storage] = GetParam();
  const StartState start = StartWith(storage);
  std::string digits;
  std::vector<AsmDiagnostic> errors;
  ASSERT_TRUE(Assemble(c.source, AsmOptions{}, &digits, &errors))
      << (errors.empty() ? "" : errors[0].message);
  const ProgramCode program = ProgramFromDigits(digits);
  const std::string input = "9\n7\n5\n3\n";
  // Up to the halt, or to a read that would find no line.
  MachineState m = MakeMachine(start);
  TestConsole t(input);
  const uint64_t steps = RunPlain(m, program, t.console,
                                  PlanRun(MakeMachine(start), program, 20000, input).cap)
                             .steps;
  for (uint64_t cap = 1; cap <= steps + 1; ++cap) {
    const uint64_t given = cap > steps ? CapPastTheEnd(steps) : cap;
    SCOPED_TRACE("cap " + std::to_string(given));
    ExpectEnginesAgree(start, program, given, input);
    if (testing::Test::HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Nests,
    testing::Combine(
        testing::Values(
            // The inner loop writes past the tape's upper end and, later, below
            // its lower end: cells no outer block touches.
            NestCase{"InnerLoopGrowsTheTapeUp",
                     ">27 +3 while - > +2 while - >3 +1 <3 end < end halt"},
            NestCase{"InnerLoopGrowsTheTapeDown",
                     "<35 +3 while - < +2 while - <2 +1 >2 end > end halt"},
            // A multiply: the inner counter is set to a constant in each pass.
            NestCase{"Multiply", "+6 while - > +4 while - > +3 < end < end > > . halt"},
            // The inner counter is 0 on entry in every pass.
            NestCase{"InnerCounterZero",
                     "+5 while - > clear while - > + < end < end halt"},
            // Odd and even inner steps: 3 ends from any value, 2 from even ones.
            NestCase{"InnerOddStep", "+2 while - > +2 while -3 > + < end < end halt"},
            NestCase{"InnerEvenStep", "+4 while - > +6 while -2 > + < end < end halt"},
            // The count of passes from the counter's step, worked out once per
            // loop: a step of 128, a doubled counter, and a doubled cell beside
            // a counter that adds.
            NestCase{"InnerStepOf128",
                     "+2 while - > +128 while -128 > + < end < end halt"},
            NestCase{"InnerDoubledCounter",
                     "+2 while - > +3 while ( > + < end < end halt"},
            NestCase{"InnerDoubledCellBeside",
                     "+2 while - > +3 while - > ( + < end < end halt"},
            // Once-only blocks with transfers, as translated programs make them.
            NestCase{
                "IfWithTransfers",
                "+3 while - > +2 if while - > + >2 +3 <3 end > clear < end < end halt"},
            // A bracket met first after the instructions before the loop and
            // then after the pass's last: two blocks, one loop and one fold.
            NestCase{"FirstPassFromAnotherBlock", "+5 while - > +2 >3 - <4 end halt"},
            NestCase{"InnerFirstPassFromAnotherBlock",
                     "+3 while - > +4 while - <2 + >2 end < end halt"},
            // Three deep.
            NestCase{"ThreeDeep",
                     "+3 while - > +3 while - > +2 while - > + < end < end < end halt"},
            // Near misses: a write and a read in the inner loop, and a pop of the
            // outer loop's entry.
            NestCase{"InnerWrite", "+3 while - > +2 while - . end < end halt"},
            NestCase{"InnerRead", "+2 while - > +2 while - , clear end < end halt"},
            NestCase{"InnerPopsTheOuterEntry",
                     "+2 while - > +1 while - ] end < end halt"},
            // Loops that no fold takes, whose pop goes straight on to the test
            // of the cell: with a write, up to a read, after a halt mark, onto
            // another loop's entry, and onto a cell past either end of the tape.
            NestCase{"LoopBackAfterAWrite", "+3 while - . end halt"},
            NestCase{"LoopBackAroundARead", "+3 while . , - end halt"},
            NestCase{"LoopBackAfterAHaltMark", "+3 while - . pad _ end halt"},
            NestCase{"LoopBackOntoAnotherLoopsEntry",
                     "+2 while - > +1 while - . ] end < end halt"},
            NestCase{"LoopBackBelowTheTape", "<36 + > + > + while . < end halt"},
            NestCase{"LoopBackAboveTheTape", ">25 + > + > + while . > end halt"},
            // Scans whose first zero is the held cell at an end of the tape,
            // with storage beyond it, and scans that run off the held cells.
            NestCase{"ScanLeftToTheLowestHeldCell", "<40 + - > + > + while < end halt"},
            NestCase{"ScanRightToTheHighestHeldCell", ">27 + - < + < + while > end halt"},
            NestCase{"ScanLeftOffTheHeldCells", "<36 + > + > + while < end halt"},
            NestCase{"ScanRightOffTheHeldCells", ">25 + > + > + while > end < . halt"},
            NestCase{"ScanLeftByTwoToTheLowestHeldCell",
                     "<40 + - > + > + > + > + while <2 end halt"},
            NestCase{"ScanRightByTwoOffTheHeldCells",
                     ">23 + > + > + > + > + while >2 end halt"},
            // A loop body as one chain, a folded loop inside it, going round
            // a cell further on each time: up past the tape's end, down below
            // its start; the same with a write, which goes round through the
            // block loop; past an inner loop whose cell is 0 on the first
            // pass, as the chain is planned, and not on the second; up to a
            // read.
            NestCase{"ChainGoesRoundUpPastTheTape",
                     "+40 while - while - > + < end > end halt"},
            NestCase{"ChainGoesRoundDownBelowTheTape",
                     "+40 while - while - < + > end < end halt"},
            NestCase{"ChainWithAWrite", "+3 while . - > +2 while - end < end halt"},
            NestCase{"ChainPastALoopFirstEnteredOnItsSecondPass",
                     "+4 > +128 < while - > +128 while . +128 end < end halt"},
            NestCase{"ChainUpToARead", "+3 while - > , while - end < end halt"},
            // Folded loops entered again and again from a loop that writes,
            // so that the tier compiles their opening block once the fold is
            // known: nested, with odd inner steps and maps in the pass, with
            // an inner step that may not end, three deep, growing the tape;
            // scans short and past what compiled code takes, by one and two.
            NestCase{"NestedEnteredAgain",
                     "+4 while - > +3 while - > +2 while - > + < end < end . < end halt"},
            NestCase{"NestedWithMapsEnteredAgain",
                     "+3 while - > +2 while - > ( > set 3 < while -3 > + < end < end . < end "
                     "halt"},
            NestCase{"NestedWithAnEvenInnerStepEnteredAgain",
                     "+3 while - > +4 while - > +6 while -2 > + < end < end . < end halt"},
            NestCase{"ThreeDeepEnteredAgain",
                     "+2 while - > +3 while - > +2 while - > +2 while - > + < end < end < end "
                     ". < end halt"},
            NestCase{"NestedGrowingTheTapeEnteredAgain",
                     ">25 +3 while - > +3 while - > +2 while - > + < end < end . < end halt"},
            NestCase{"ShortScansEnteredAgain",
                     "+3 >2 +5 while while - > + < end + > - end <7 while - >2 while > end < "
                     "while < end < . end halt"},
            NestCase{"LongScansEnteredAgain",
                     "+2 >\nmacro eleven\n> + > + > + > + > + > + > + > + > + > + > +\nend\n"
                     "eleven\neleven\neleven\neleven\neleven\neleven\n"
                     "<67 while - >2 while > end < while < end < . end halt"},
            NestCase{"ScansByTwoEnteredAgain",
                     "+3 >2 +5 while while - > + < end + > - end <7 while - >2 while >2 end "
                     "<8 . end halt"}),
        testing::Values(Storage::kFresh, Storage::kRoomOnBothSides)),
    [](const testing::TestParamInfo<std::tuple<NestCase, Storage>>& p) {
      return std::string(std::get<0>(p.param).name) + StorageName(std::get<1>(p.param));
    });

// What the optimiser on chains changes, made by hand: known values read over,
// counts known on one path only, chains broken by a pop, known bytes, tape
// growth inside a chain and short counted loops.
INSTANTIATE_TEST_SUITE_P(
    Optimised, Nests,
    testing::Combine(
        testing::Values(
            NestCase{"KnownValueReadOver",
                     "set 3 > set 2 < , while - > + < end > : halt"},
            // The inner count is 0 on the first pass and read on the others.
            NestCase{"CountKnownOnTheFirstPassOnly",
                     "+3 while - > while - > + < end , < end > > : halt"},
            NestCase{
                "KnownCountThenReadCount",
                "+2 while - > set 3 while - > + < end , while - >2 + <2 end < end halt"},
            NestCase{"CountReadOnOnePathOnly",
                     "> set 4 < , if > , < end > while - > +2 < end > : halt"},
            NestCase{"CountSetOnOnePathOnly",
                     "> , < , if > set 2 < end > while - > +2 < end > : halt"},
            NestCase{"ChainBrokenByAPop", "+3 while - > ] < end halt"},
            NestCase{"InnerChainBrokenByAPop",
                     "+2 while - > +3 while - > ] < end < end halt"},
            // The pop sends the run back to the start, up to a read.
            NestCase{"InnerChainBrokenByAPopThatGoesRound",
                     "+2 while - > +3 while - > + > ] <2 end < end halt"},
            NestCase{"KnownBytes", "clear +72 : +33 : > set 200 : - . halt"},
            NestCase{"ClearLoopThenAddsThenWrites", "+5 while - end +66 : +1 : . halt"},
            NestCase{"KnownBytesInAShortCountedLoop", "set 3 while - > +65 : < end halt"},
            NestCase{"ShortCountedLoopsOneInTheOther",
                     "set 3 while - > set 2 while - > +1 : < end < end halt"},
            NestCase{"CountedLoopByTwo", "set 6 while -2 > +3 < end > : halt"},
            NestCase{"ChainGrowsTheTapeUp", "set 3 while - >30 +2 : <30 end halt"},
            NestCase{"ChainGrowsTheTapeDown", "set 3 while - <40 +2 >40 end halt"},
            NestCase{"InnerLoopPastTheTapeEnd",
                     "set 2 while - >28 set 3 while - > + < end <28 end halt"}),
        testing::Values(Storage::kFresh, Storage::kRoomOnBothSides)),
    [](const testing::TestParamInfo<std::tuple<NestCase, Storage>>& p) {
      return std::string(std::get<0>(p.param).name) + StorageName(std::get<1>(p.param));
    });

// Chains that the cells they know rewrite (core/known_rewrites.h): a value
// known until a read, a loop's count known on one of an if's ways and not
// on the other, known bytes written under every cap, a loop that needs no
// test, and known bytes in chains that grow the tape up and down.
INSTANTIATE_TEST_SUITE_P(
    Known, Nests,
    testing::Combine(
        testing::Values(
            NestCase{"KnownUntilARead", "+3 while - > while - end +5 . , . < end halt"},
            NestCase{"CountKnownOnOneWayOfAnIf",
                     "+3 > +1 < while - . > > while - end +2 < if > ( + < end"
                     " > while - > +3 < end > . < < < end halt"},
            NestCase{"KnownBytes",
                     "+3 while - > while - end > while - end < +6 while - > +11 < end"
                     " > : +1 : . < < end halt"},
            NestCase{"LoopOnAKnownZero",
                     "+3 while - . > while - end while - end +2 > while - end < < end"
                     " halt"},
            // Loops that write, of a known count: unrolled; with a count
            // known on one way of an if only; up to a read.
            NestCase{"ShortLoopOfAKnownCount",
                     "+3 while - > while - end +4 while . - end < end halt"},
            NestCase{"ShortLoopOfACountKnownOnOneWay",
                     "+3 > +1 < while - . > > while - end +2 < if > + < end"
                     " > while . - end < < end halt"},
            NestCase{"ShortLoopOfAKnownCountUpToARead",
                     "+2 while - > while - end +3 while . - > , < end < end halt"},
            NestCase{"KnownBytesGrowingTheTapeUp",
                     ">24 +5 while - while - > + < end +2 . -2 > end halt"},
            NestCase{"KnownBytesGrowingTheTapeDown",
                     "<35 +5 while - while - < + > end +2 . -2 < end halt"},
            // Ifs and loops whose cells the chain knows: entered with no
            // test, gone past, or where the run always leaves the chain.
            NestCase{"IfOnAKnownCellNotZero",
                     "+3 while - > while - end +2 if > +65 : < end < end halt"},
            NestCase{"IfOnAKnownZero",
                     "+3 while - > while - end if > +65 : < end +66 : < end halt"},
            NestCase{"IfOnAKnownCellThenARead",
                     "+3 while - > while - end +1 if > , : < end < end halt"},
            NestCase{"LoopOfAKnownCountThatMoves",
                     "+3 while - > while - end +2 while - > +7 : < end < end halt"},
            // A loop holding loops, on cells all known: worked out whole;
            // its inner count known on one way of an if only.
            NestCase{"NestedLoopOfKnownCells",
                     "+3 while - > while - end > while - end > while - end > while - end"
                     " < < +2 while - > while - > + < end +2 < end > > : < < < < end halt"},
            NestCase{"NestedLoopOfCellsKnownOnOneWay",
                     "+3 > +1 < while - . > > while - end > while - end < +2 < if > > + < < end"
                     " > while - > while - > + < end +2 < end > : < < < end halt"},
            NestCase{"LoopOnAKnownCellThatNeverEnds",
                     "+2 while - > while - end +1 while +2 : end < end halt"}),
        testing::Values(Storage::kFresh, Storage::kRoomOnBothSides)),
    [](const testing::TestParamInfo<std::tuple<NestCase, Storage>>& p) {
      return std::string(std::get<0>(p.param).name) + StorageName(std::get<1>(p.param));
    });

// Scans from every cell of a row of eight beside an end of the held cells,
// the first zero at each other cell of the row or past its end, by one and
// by two cells either way, from storage as grown and with room on both
// sides, under every cap up to the halt and one past it.
struct ScanCase {
  const char* source;
  int64_t rowStart;
};

TEST(EngineEquivalence, ScansEndWhereThePlainLoopEnds) {
  const ScanCase kScans[] = {
      {"while > end halt", 56},
      {"while >2 end halt", 56},
      // Left from the lowest cells of a fresh tape, with no storage below
      // them, and from cells below those, whose growth left storage under them.
      {"while < end halt", 0},
      {"while < end halt", -8},
      {"while <2 end halt", 0},
      {"while <2 end halt", -8}};
  constexpr int64_t kRow = 8;
  for (const ScanCase& scan : kScans) {
    std::string digits;
    std::vector<AsmDiagnostic> errors;
    ASSERT_TRUE(Assemble(scan.source, AsmOptions{}, &digits, &errors)) << scan.source;
    const ProgramCode program = ProgramFromDigits(digits);
    for (const Storage storage : {Storage::kFresh, Storage::kRoomOnBothSides}) {
      for (int64_t from = 0; from < kRow; ++from) {
        for (int64_t zero = 0; zero <= kRow; ++zero) {  // kRow: none in the row
          if (zero == from) continue;
          StartState start = StartWith(storage);
          start.cellsFrom = scan.rowStart;
          for (int64_t k = 0; k < kRow; ++k) {
            start.cells.push_back(k == zero ? 0 : static_cast<Cell>(10 + k));
          }
          start.dataPointer = scan.rowStart + from;
          SCOPED_TRACE(std::string(scan.source) + " from " +
                       std::to_string(start.dataPointer) + ", row " +
                       std::to_string(scan.rowStart) + ", zero at " +
                       std::to_string(zero) + ", " + StorageName(storage));
          // Nothing is read or written, so the consoles and the engine's
          // blocks serve every cap.
          TestConsole plainConsole("");
          TestConsole fastConsole("");
          EngineCache cache;
          MachineState whole = MakeMachine(start);
          const uint64_t steps = RunPlain(whole, program, plainConsole.console).steps;
          for (uint64_t cap = 1; cap <= steps + 1; ++cap) {
            const uint64_t given = cap > steps ? CapPastTheEnd(steps) : cap;
            MachineState plain = MakeMachine(start);
            MachineState fast = MakeMachine(start);
            const RunResult p = RunPlain(plain, program, plainConsole.console, given);
            const RunResult f =
                RunFast(fast, program, fastConsole.console, RunLimits{given, {}}, &cache);
            EXPECT_EQ(f.steps, p.steps) << "cap " << given;
            EXPECT_EQ(f.halted, p.halted) << "cap " << given;
            ExpectSameState(plain, fast);
            if (testing::Test::HasFailure()) return;
          }
        }
      }
    }
  }
}


// Programs too long to stop after every step, run whole and under a cap
// in the middle: a loop that runs at most once whose body leaves the
// data pointer elsewhere than its skip does, met again by a chain.
struct WholeRunCase {
  const char* name;
  const char* source;
};

void PrintTo(const WholeRunCase& c, std::ostream* os) { *os << c.name; }

class WholeRuns : public testing::TestWithParam<WholeRunCase> {};

TEST_P(WholeRuns, Agree) {
  const WholeRunCase& c = GetParam();
  std::string digits;
  std::vector<AsmDiagnostic> errors;
  ASSERT_TRUE(Assemble(c.source, AsmOptions{}, &digits, &errors))
      << (errors.empty() ? "" : errors[0].message);
  const ProgramCode program = ProgramFromDigits(digits);
  MachineState m = MakeMachine(StartState{});
  TestConsole t("");
  const uint64_t steps = RunPlain(m, program, t.console, 1000000).steps;
  for (const uint64_t cap : {steps / 2, CapPastTheEnd(steps)}) {
    SCOPED_TRACE("cap " + std::to_string(cap));
    ExpectEnginesAgree(StartState{}, program, cap, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WholeRuns,
    testing::Values(WholeRunCase{
        "IfWhoseBodyMovesThePointer",
        "<3 +3 - while - while - <2 <2 end > +2 + >2 > +2 >3 > < - +128 ( end halt"}),
    [](const testing::TestParamInfo<WholeRunCase>& p) { return std::string(p.param.name); });

// A loop body as one chain going round, two cells further each round, over
// cells the run touched first so that the chain runs: the count of its
// first inner loop is known from the round before, from the second round
// on.
INSTANTIATE_TEST_SUITE_P(
    Known, WholeRuns,
    testing::Values(WholeRunCase{"KnownFromTheRoundBefore",
                                 ">55 + - <55 +24 while - > while - <2 + >2 end"
                                 " < while - >2 + <2 end >3 while - end +3 < end halt"}),
    [](const testing::TestParamInfo<WholeRunCase>& p) { return std::string(p.param.name); });

TEST(EngineEquivalence, RandomProgramsFromAFreshMachine) {
  std::mt19937_64 random(20261220);
  for (int i = 0; i < 3000; ++i) {
    const size_t length = 1 + random() % (i % 3 == 0 ? 8 : 48);
    const std::string digits =
        RandomDigits(random, length, i % 4 == 1 ? kWriteWeights : kControlWeights);
    std::string input;
    const size_t lines = 1 + random() % 12;
    for (size_t l = 0; l < lines; ++l) input += RandomLine(random);
    const uint64_t cap = i % 10 == 0 ? 200000 : 1 + random() % 3000;
    SCOPED_TRACE("program " + digits + ", cap " + std::to_string(cap));
    ExpectEnginesAgree(StartState{}, ProgramFromDigits(digits), cap, input);
    if (testing::Test::HasFailure()) break;
  }
}

// States a run can be in when a cap stopped it: inside a skip, after a halt
// mark, going backwards, with entries on the loop stack.
TEST(EngineEquivalence, RandomProgramsFromStatesInsideARun) {
  std::mt19937_64 random(4099);
  for (int i = 0; i < 3000; ++i) {
    const size_t length = 1 + random() % 40;
    // Half the programs only hold digits whose differences are halt marks,
    // brackets and jumps, so that a count of one halt mark meets pops and
    // jumps whose targets are halt marks.
    std::string digits = RandomDigits(random, length);
    if (i % 2 == 0) {
      for (char& d : digits) d = "0f0f78ab"[random() % 8];
    }
    const auto codeLength = static_cast<int64_t>(length);
    StartState start;
    start.position = static_cast<int64_t>(random() % (length + 2)) - 1;
    start.dataPointer = static_cast<int64_t>(random() % 200) - 100;
    start.direction = static_cast<int32_t>(random() % 2);
    start.skipDepth = static_cast<int32_t>(random() % 4 == 0 ? random() % 3 : 0);
    start.previousNibble = static_cast<int32_t>(random() % 16);
    start.haltCount = static_cast<int32_t>(random() % 3 == 0 ? 1 : 0);
    for (uint64_t n = random() % 4; n > 0; --n) {
      start.loopStack.push_back(
          static_cast<int64_t>(random() % static_cast<uint64_t>(codeLength)));
    }
    std::string input;
    const size_t lines = 1 + random() % 6;
    for (size_t l = 0; l < lines; ++l) input += RandomLine(random);
    const uint64_t cap = 1 + random() % (i % 3 == 0 ? 4 : 5000);
    SCOPED_TRACE("program " + digits + ", cap " + std::to_string(cap));
    ExpectEnginesAgree(start, ProgramFromDigits(digits), cap, input);
    if (testing::Test::HasFailure()) break;
  }
}

// Skips under way that are deep, or whose depth is near the wrap of its 32
// bits: they end, if at all, only after passes over the program that each
// change the depth by the same amount (odd, even, or nothing).
TEST(EngineEquivalence, SkipsThatLapTheProgram) {
  std::mt19937_64 random(2032);
  const int32_t kDepths[] = {1, 2, 5, 9, -1, -2, -3, -8, INT32_MIN, INT32_MAX};
  for (int i = 0; i < 2000; ++i) {
    const size_t length = 1 + random() % 24;
    std::string digits = RandomDigits(random, length);
    // Digits whose differences are mostly brackets.
    if (i % 2 == 0) {
      for (char& d : digits) d = "078f"[random() % 4];
    }
    StartState start;
    start.position = static_cast<int64_t>(random() % length);
    start.direction = static_cast<int32_t>(random() % 2);
    start.skipDepth = kDepths[random() % std::size(kDepths)];
    start.previousNibble = static_cast<int32_t>(random() % 16);
    const uint64_t cap = 1 + random() % 20000;
    SCOPED_TRACE("program " + digits + ", depth " + std::to_string(start.skipDepth) +
                 ", cap " + std::to_string(cap));
    ExpectEnginesAgree(start, ProgramFromDigits(digits), cap, "1\n2\n");
    if (testing::Test::HasFailure()) break;
  }
}

// Call after call with the same limits until the plan's steps are used up,
// as a debugger goes on from each breakpoint; the fast engine keeps its
// blocks in one cache over the calls, and the breakpoints change between
// calls when there are several sets.
void ExpectSameStopsOf(const FastEngine& engine, const StartState& start,
                       const ProgramCode& program,
                       const std::vector<std::vector<int64_t>>& breakpointSets,
                       uint64_t callCap, uint64_t cap, const std::string& input) {
  const RunPlan plan = PlanRun(MakeMachine(start), program, cap, input);
  MachineState plain = MakeMachine(start);
  MachineState fast = MakeMachine(start);
  TestConsole plainConsole(input);
  TestConsole fastConsole(input);
  EngineCache cache;
  cache.makeTier = engine.tier;
  cache.chainAfterRuns = engine.chainAfterRuns;
  uint64_t done = 0;
  for (size_t call = 0; done < plan.cap; ++call) {
    SCOPED_TRACE("call " + std::to_string(call + 1));
    const RunLimits limits{std::min(callCap, plan.cap - done),
                           breakpointSets[call % breakpointSets.size()]};
    const RunResult p = RunPlain(plain, program, plainConsole.console, limits);
    const RunResult f = RunFast(fast, program, fastConsole.console, limits, &cache);
    EXPECT_EQ(f.steps, p.steps);
    EXPECT_EQ(f.halted, p.halted);
    EXPECT_EQ(f.atBreakpoint, p.atBreakpoint);
    EXPECT_EQ(f.deepestLoopStack, p.deepestLoopStack);
    ExpectSameState(plain, fast);
    if (testing::Test::HasFailure() || p.halted) break;
    done += p.steps;
  }
  EXPECT_EQ(TestOutput(fastConsole), TestOutput(plainConsole));
}

void ExpectSameStops(const StartState& start, const ProgramCode& program,
                     const std::vector<std::vector<int64_t>>& breakpointSets,
                     uint64_t callCap, uint64_t cap, const std::string& input) {
  for (const FastEngine& engine : FastEngines()) {
    SCOPED_TRACE(engine.name);
    ExpectSameStopsOf(engine, start, program, breakpointSets, callCap, cap, input);
  }
}

TEST(EngineEquivalence, RandomProgramsStopAtBreakpoints) {
  std::mt19937_64 random(1440);
  for (int i = 0; i < 1500; ++i) {
    const size_t length = 1 + random() % 40;
    const std::string digits = RandomDigits(random, length);
    std::vector<std::vector<int64_t>> sets(1 + random() % 2);
    for (std::vector<int64_t>& set : sets) {
      for (uint64_t n = random() % 4; n > 0; --n) {
        // Now and then a position outside the program, which marks nothing.
        set.push_back(static_cast<int64_t>(random() % (length + 2)) - 1);
      }
    }
    const uint64_t callCap = i % 3 == 0 ? UINT64_MAX : 1 + random() % 200;
    const uint64_t cap = 1 + random() % 3000;
    std::string input;
    for (int l = 0; l < 4; ++l) input += RandomLine(random);
    SCOPED_TRACE("program " + digits);
    ExpectSameStops(StartState{}, ProgramFromDigits(digits), sets, callCap, cap, input);
    if (testing::Test::HasFailure()) break;
  }
}

// Breakpoints inside the chains, unrolled loops and known bytes of the
// optimiser's shapes, and at positions each call moves on to.
TEST(EngineEquivalence, ProgramsOfWhatTheOptimiserChangesStopAtBreakpoints) {
  std::mt19937_64 random(6607);
  const std::string input = ShapeInput();
  for (int i = 0; i < 400; ++i) {
    std::string source;
    const ProgramCode program = ProgramFromDigits(ShapedDigits(random, &source));
    const auto length = static_cast<uint64_t>(program.codeLength);
    std::vector<std::vector<int64_t>> sets(1 + random() % 3);
    for (std::vector<int64_t>& set : sets) {
      for (uint64_t n = 1 + random() % 3; n > 0; --n) {
        set.push_back(static_cast<int64_t>(random() % length));
      }
    }
    const uint64_t callCap = i % 2 == 0 ? UINT64_MAX : 1 + random() % 500;
    SCOPED_TRACE("source" + source);
    ExpectSameStops(StartState{}, program, sets, callCap, 1 + random() % 20000, input);
    if (testing::Test::HasFailure()) break;
  }
}

struct StopCase {
  const char* name;
  const char* digits;
  std::vector<int64_t> breakpoints;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class Stops : public testing::TestWithParam<StopCase> {};

TEST_P(Stops, AgreeWithTheReferenceLoop) {
  const StopCase& c = GetParam();
  ExpectSameStops(StartState{}, ProgramFromDigits(c.digits), {c.breakpoints}, UINT64_MAX,
                  400, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Stops,
    testing::Values(
        // "_" then "}" onto a halt mark after it: the count of 1 stays when
        // the run stops right after the jump.
        StopCase{"AfterAJumpThatKeepsTheCount", "0f5000000000f0", {11}},
        StopCase{"BetweenTwoHaltMarks", "2ff0", {2}},
        // "[" on a zero cell at 0, skipping to the "]" at 2.
        StopCase{"InsideASkip", "72af0f", {1}},
        StopCase{"OnTheBracketThatEndsASkip", "72af0f", {2}},
        // "+3 while - . end halt": the loop's way back after its pop, at
        // its first instruction and inside it.
        StopCase{"WhereAPopGoesOnToTheTest", "9b200ff012f03863bbacf0f", {11}},
        StopCase{"OnTheWayBackToTheTest", "9b200ff012f03863bbacf0f", {4}},
        // "+" "." "[" "]", "<", then round again from a pop of the empty
        // stack, for ever.
        StopCase{"InALoop", "27e0e1", {3, 4}}),
    [](const testing::TestParamInfo<StopCase>& p) { return std::string(p.param.name); });

// A breakpoint at each position of programs whose chains the cells they
// know rewrite, the run stopping there every time and now and then between,
// so that breakpoints fall inside and at the start of rewritten chains.
TEST(EngineEquivalence, KnownCellsStopAtEachBreakpoint) {
  const char* const kSources[] = {
      "+3 while - > while - end > while - end < +6 while - > +11 < end"
      " > : +1 : . < < end halt",
      "+3 while - . > while - end while - end +2 > while - end < < end halt"};
  for (const char* source : kSources) {
    std::string digits;
    std::vector<AsmDiagnostic> errors;
    ASSERT_TRUE(Assemble(source, AsmOptions{}, &digits, &errors)) << source;
    const ProgramCode program = ProgramFromDigits(digits);
    for (int64_t at = 0; at < program.codeLength; ++at) {
      for (const uint64_t callCap : {UINT64_MAX, uint64_t{37}}) {
        SCOPED_TRACE(std::string(source) + ", breakpoint at " + std::to_string(at) +
                     ", call cap " + std::to_string(callCap));
        ExpectSameStops(StartState{}, program, {{at}}, callCap, 100000, "");
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

// Stopping after every number of steps compares the state between any two
// instructions, where the halt count after a jump or a pop shows.
struct EveryCapCase {
  const char* name;
  const char* digits;
  uint64_t caps;
};

void PrintTo(const EveryCapCase& c, std::ostream* os) { *os << c.name; }

class EveryCap : public testing::TestWithParam<std::tuple<EveryCapCase, Storage>> {};

TEST_P(EveryCap, StatesAgreeAfterEachStep) {
  const auto& [c, storage] = GetParam();
  const ProgramCode program = ProgramFromDigits(c.digits);
  for (uint64_t cap = 1; cap <= c.caps + 1; ++cap) {
    const uint64_t given = cap > c.caps ? CapPastTheEnd(c.caps) : cap;
    SCOPED_TRACE("cap " + std::to_string(given));
    ExpectEnginesAgree(StartWith(storage), program, given, "5\n$ff\n%11\n");
    if (testing::Test::HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EveryCap,
    testing::Combine(testing::Values(
                         // "<", "_", then "]" on an empty stack pops 0, whose nibble
                         // is a halt mark after the "_": the count of 1 stays.
                         EveryCapCase{"PopKeepsTheHaltCount", "0f7000", 12},
                         // The same with "<" between: the "<" has cleared the count.
                         EveryCapCase{"PopAfterAnotherInstruction", "0ff7000", 12},
                         // "+" "[", then "_" first in its block, so the count of
                         // 1 comes into the next: ">" clears it before the "]"
                         // pops onto a halt mark after its previous nibble.
                         EveryCapCase{"PopAfterAHaltMarkCameIntoTheBlock", "2f0108", 12},
                         // "_" then "}" whose target is a halt mark after the "_".
                         EveryCapCase{"JumpKeepsTheHaltCount", "0f5000000000f0", 30},
                         EveryCapCase{"JumpAfterAnotherInstruction", "0ff500000000000",
                                      30},
                         // "}" at the last position tests a spare cell.
                         EveryCapCase{"JumpFromTheLastPosition", "2222f5", 40},
                         // "{" near the start has no nibble to test.
                         EveryCapCase{"JumpBackNearTheStart", "0b2222222222", 40},
                         // A skip that wraps around the end of the program.
                         EveryCapCase{"SkipAcrossTheEnd", "0000782222", 60},
                         // "@" turns the run, which then wraps below position 0.
                         EveryCapCase{"ReverseAndWrap", "22c2222", 40},
                         // Writes, then a read that must see them out first.
                         EveryCapCase{"WritesBeforeARead", "2505604", 20},
                         // "+" "+" "." "." then "_" "_": the writes of one cell
                         // in a row, then a halt mark that ends the run.
                         EveryCapCase{"WritesThenTwoHaltMarks", "2050f0", 8},
                         // "+" "." then "[" (14 after 7) on a cell of 1.
                         EveryCapCase{"OpeningBracket", "27e0f0", 30},
                         // "}" lands on a 0 that is no halt mark; the 2 after
                         // 10 at position 9 is "]".
                         EveryCapCase{"JumpOntoAClosingBracket", "a000000002", 40},
                         // "@" turns back: "." (7 after 12), "+" (5 after 7),
                         // then 12 after 5 at position 0 closes a loop
                         // backwards.
                         EveryCapCase{"ReverseBeforeABracket", "c57", 40},
                         // "<", "_", ">" (14 after 15) clears the count again.
                         EveryCapCase{"HaltMarkClearedByTheNext", "0fe0", 40},
                         // "@" then "}" for ever: longer than any block.
                         EveryCapCase{"LongerThanABlock", "c2", 2100},
                         // "[" on a zero cell: "." is skipped, "]" ends the
                         // skip, then "." "_" "_".
                         EveryCapCase{"SkipToTheBalancingBracket", "72af0f", 12},
                         // A skip that no pass over the program ends.
                         EveryCapCase{"SkipThatNeverEnds", "77", 60},
                         // A folded loop of three blocks: "_" first after the
                         // "[", then "-" and a "+" of the cell beside, then on
                         // the way back to the "[" two "(" of that cell.
                         EveryCapCase{"FoldOfAnAddThenADoublingInAnotherBlock",
                                      "2021a1122f0322133baf0f", 90},
                         // "+2 while - > +3 while -2 > + < end < end halt":
                         // the inner counter never reaches 0, so no pass of
                         // the outer loop can be worked out.
                         EveryCapCase{"InnerLoopThatNeverEnds",
                                      "200ff012f0324dff00fed0fc9acc4443bbacf0f", 150}),
                     testing::Values(Storage::kFresh, Storage::kRoomOnBothSides)),
    [](const testing::TestParamInfo<std::tuple<EveryCapCase, Storage>>& p) {
      return std::string(std::get<0>(p.param).name) + StorageName(std::get<1>(p.param));
    });

TEST(EngineEquivalence, ShortProgramsStopAfterEachStep) {
  std::mt19937_64 random(512);
  for (int i = 0; i < 300; ++i) {
    std::string digits;
    for (uint64_t n = 1 + random() % 12; n > 0; --n)
      digits += "0f0f78ab2c5"[random() % 11];
    const ProgramCode program = ProgramFromDigits(digits);
    for (uint64_t cap = 1; cap <= 48; ++cap) {
      SCOPED_TRACE("program " + digits + ", cap " + std::to_string(cap));
      ExpectEnginesAgree(StartState{}, program, cap, "1\n");
      if (testing::Test::HasFailure()) return;
    }
  }
}

// Programs made by hand rather than by the loader may hold values above 15;
// their differences are no operation, and both engines must still agree.
TEST(EngineEquivalence, ValuesNoLoaderMakes) {
  std::mt19937_64 random(16);
  for (int i = 0; i < 500; ++i) {
    ProgramCode program;
    program.codeLength = static_cast<int64_t>(1 + random() % 24);
    program.code.assign(static_cast<size_t>(program.codeLength) + kSpareCells, 0);
    for (int64_t p = 0; p < program.codeLength; ++p) {
      program.code[static_cast<size_t>(p)] = static_cast<Nibble>(random() % 32);
    }
    const uint64_t cap = 1 + random() % 400;
    SCOPED_TRACE("program " + testing::PrintToString(program.code) + ", cap " +
                 std::to_string(cap));
    ExpectEnginesAgree(StartState{}, program, cap, "7\n-3\n");
    if (testing::Test::HasFailure()) return;
  }
}

struct BenchmarkCase {
  const char* name;
  std::string input;
};

void PrintTo(const BenchmarkCase& c, std::ostream* os) { *os << c.name; }

// Lines for the echo benchmark: numbers in every notation whose value is
// not 0 modulo 256, then the line that ends it.
std::string EchoInput() {
  std::mt19937_64 random(77);
  std::string input;
  const char* const kForms[] = {"%d",  "  %d", "-%d",  "+%d",
                                "$%x", "-$%X", "\r%d", "%d\r"};
  for (int i = 0; i < 3000; ++i) {
    const int value = 1 + static_cast<int>(random() % 255);
    char line[32];
    const char* form = kForms[random() % std::size(kForms)];
    std::snprintf(line, sizeof line, form, value);
    input += line;
    input += random() % 5 == 0 ? "zz\n" : "\n";
    if (i % 7 == 0) {
      std::string bits;
      for (int v = value; v != 0; v /= 2)
        bits.insert(bits.begin(), static_cast<char>('0' + v % 2));
      input += "%" + bits + "\n";
    }
  }
  return input + "0\n";
}

class BenchmarkPrograms
    : public testing::TestWithParam<std::tuple<BenchmarkCase, Storage>> {};

TEST_P(BenchmarkPrograms, FastAndReferenceAgree) {
  const auto& [c, storage] = GetParam();
  std::ifstream in(std::string(HEXDELTA_ENGINE_PROGRAMS_DIR) + "/" + c.name + ".hex",
                   std::ios::binary);
  ASSERT_TRUE(in) << c.name;
  const std::string source(std::istreambuf_iterator<char>(in), {});
  const ProgramCode program = LoadSourceFromMemory(source);
  ExpectEnginesAgree(StartWith(storage), program, uint64_t{1} << 40, c.input);
}

INSTANTIATE_TEST_SUITE_P(
    Quick, BenchmarkPrograms,
    testing::Combine(testing::Values(BenchmarkCase{"compute_q", ""},
                                     BenchmarkCase{"stack_q", ""},
                                     BenchmarkCase{"sweep_right_q", ""},
                                     BenchmarkCase{"sweep_left_q", ""},
                                     BenchmarkCase{"output_q", ""},
                                     BenchmarkCase{"banner_q", ""},
                                     BenchmarkCase{"input", EchoInput()}),
                     testing::Values(Storage::kFresh, Storage::kRoomOnBothSides)),
    [](const testing::TestParamInfo<std::tuple<BenchmarkCase, Storage>>& p) {
      return std::string(std::get<0>(p.param).name) + StorageName(std::get<1>(p.param));
    });

}  // namespace
}  // namespace hexdelta
