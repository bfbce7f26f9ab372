// The interpreter's engines (RunFast, with and without the native tier, and
// with block chains from a block's first run) against the reference loop
// (RunPlain) on an arbitrary program and input under a step cap: the same
// output bytes, the same input consumed, the same final state and the same
// step count, and with breakpoints the same stops, call after call with one
// engine cache, as a debugger makes them. Built three times: engine_fuzzer
// runs every engine; engine_native_fuzzer only the native tier, compiling
// every block at its first run into a small cache; engine_chains_fuzzer only
// the blocks with chains from a block's first run; so that each of those
// spends all its runs on the one engine.
//
// Data: one byte choosing the cap and the breakpoints (low six bits: 0 to 10
// no breakpoint, each 11 more one more) and how the source is given (top bit
// alone: each byte stands for the digit of its low four bits, so that every
// byte counts; bit 6 alone: each byte is a word of assembler text, mostly
// loops and nests that the engine folds and their near misses; both: the
// bytes choose the pieces of a program of what the chain optimiser changes,
// tests/optimiser_shapes.h), then the source bytes up to the first NUL, then
// the input. A "," beyond the last complete input line would end the
// process, so the cap also stops every run just before such a read.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asm/assembler.h"
#include "console/console.h"
#include "core/code_tier.h"
#include "core/machine.h"
#include "driver/driver.h"
#include "fuzz_check.h"
#include "optimiser_shapes.h"
#ifdef HEXDELTA_NATIVE_TIER
#include "native/x86_tier.h"
#endif
#include "run_plan.h"
#include "test_console.h"

namespace hexdelta {
namespace {

// Input bytes the channel has taken as lines.
int64_t InputConsumed(const Console& console) {
  const off_t offset = ::lseek(console.inputFd, 0, SEEK_CUR);
  return static_cast<int64_t>(offset) -
         static_cast<int64_t>(console.inputEnd - console.inputNext);
}

// How many steps can run, up to `limit`, before a read would find no line.
uint64_t StepsBeforeInputRunsOut(const ProgramCode& program, std::string_view input,
                                 uint64_t limit) {
  MachineState m;
  CreateTape(m);
  return PlanRun(std::move(m), program, limit, input).cap;
}

void CheckTapeStorage(const MachineState& m) {
  FUZZ_CHECK(m.tapeOffset >= 0 && m.tapeEnd >= 0);
  FUZZ_CHECK(m.tapeBase - m.tapeOffset >= 0 && m.tapeBase + m.tapeEnd <= m.tapeCapacity);
  // Cells outside the held range must read 0 once the tape grows over them.
  for (int64_t i = 0; i < m.tapeCapacity; ++i) {
    const bool held = i >= m.tapeBase - m.tapeOffset && i < m.tapeBase + m.tapeEnd;
    if (!held) FUZZ_CHECK(m.tape[static_cast<size_t>(i)] == 0);
  }
}

void CheckSameState(const MachineState& a, const MachineState& b) {
  FUZZ_CHECK(a.tapeEnd == b.tapeEnd);
  FUZZ_CHECK(a.tapeOffset == b.tapeOffset);
  FUZZ_CHECK(a.dataPointer == b.dataPointer);
  FUZZ_CHECK(a.direction == b.direction);
  FUZZ_CHECK(a.loopStack == b.loopStack);
  FUZZ_CHECK(a.skipDepth == b.skipDepth);
  FUZZ_CHECK(a.previousNibble == b.previousNibble);
  FUZZ_CHECK(a.haltCount == b.haltCount);
  FUZZ_CHECK(a.position == b.position);
  CheckTapeStorage(a);
  CheckTapeStorage(b);
  FUZZ_CHECK(std::memcmp(a.tape.get() + a.tapeBase - a.tapeOffset,
                         b.tape.get() + b.tapeBase - b.tapeOffset,
                         static_cast<size_t>(TapeSize(a))) == 0);
}

struct Outcome {
  MachineState machine;
  std::vector<RunResult> calls;  // one, or one per stop at a breakpoint
  std::string output;
  int64_t inputConsumed = 0;
};

// How a fast engine's cache is set up; the cache then serves every call of
// a run, as a debugger's does from one breakpoint to the next.
using CacheSetup = void (*)(EngineCache*);

#ifdef HEXDELTA_NATIVE_TIER
// The native tier compiling each block at one of its first runs, chosen by
// the input (always the first in engine_native_fuzzer), in a cache small
// enough to be flushed now and then.
uint32_t nativeCompileAfter = 1;

// With chains planned after `chainRuns` runs of a block, which run until
// the tier compiles.
template <uint32_t chainRuns>
void NativeSoon(EngineCache* cache) {
  cache->makeTier = [] {
    return MakeX86Tier(X86TierOptions{nativeCompileAfter, size_t{16} * 1024});
  };
  cache->chainAfterRuns = chainRuns;
}
#endif

// Chains planned after `runs` runs of a block: 1 so that short runs reach
// them, 0 for the blocks alone.
template <uint32_t runs>
void ChainsAfter(EngineCache* cache) {
  cache->chainAfterRuns = runs;
}

// (Left out of the builds that run one engine alone.)
[[maybe_unused]] void AsByDefault(EngineCache* /*cache*/) {}

#if defined(HEXDELTA_FUZZ_NATIVE_ONLY)
const CacheSetup kFastEngines[] = {NativeSoon<kDefaultChainAfterRuns>};
#elif defined(HEXDELTA_FUZZ_CHAINS_ONLY)
const CacheSetup kFastEngines[] = {ChainsAfter<1>};
#else
const CacheSetup kFastEngines[] = {
    AsByDefault,
    ChainsAfter<1>,
    ChainsAfter<0>,
#ifdef HEXDELTA_NATIVE_TIER
    NativeSoon<kDefaultChainAfterRuns>,
    NativeSoon<1>,
#endif
};
#endif

// Stops at breakpoints made in one run; after the last the run goes on to
// its end without them, so that a breakpoint in a tight loop costs no more
// than this many calls.
constexpr size_t kMostStops = 32;

// The reference loop for a null `setup`, else the fast engine, call after
// call from each stop at a breakpoint until the cap or the halt.
void RunWith(CacheSetup setup, const ProgramCode& program, std::string_view input,
             uint64_t cap, const std::vector<int64_t>& breakpoints,
             bool flushBeforeFileRead, Outcome* outcome) {
  TestConsole channel(input);
  // Without the flush, as the interpreter reads a file, the fast engines
  // take the lines the input holds from its bytes in place.
  channel.console.flushBeforeFileRead = flushBeforeFileRead;
  CreateTape(outcome->machine);
  EngineCache cache;
  if (setup != nullptr) setup(&cache);
  uint64_t done = 0;
  do {
    const bool stops = outcome->calls.size() < kMostStops;
    const RunLimits limits{cap - done, stops ? breakpoints : std::vector<int64_t>()};
    const RunResult r =
        setup == nullptr
            ? RunPlain(outcome->machine, program, channel.console, limits)
            : RunFast(outcome->machine, program, channel.console, limits, &cache);
    outcome->calls.push_back(r);
    done += r.steps;
    if (!r.atBreakpoint) break;
  } while (done < cap);
  FlushOutput(channel.console);
  outcome->output = ReadWholeFd(channel.console.outputFd);
  outcome->inputConsumed = InputConsumed(channel.console);
  FUZZ_CHECK(ReadWholeFd(channel.console.errorFd).empty());
}

// Assembler text from bytes, one word each; the loops are closed at the end.
// The second half of the words makes nests: loops and once-only blocks in
// loops, inner counters set or cleared first, and pops of an outer entry.
std::string LoopSource(std::string_view bytes) {
  static const char* const kWords[] = {
      "+",     "-",     ">",  "<",   "(",   "while", "end",   "+3",
      "-2",    ">2",    "<2", ".",   ",",   "pad _", "pad @", "halt",
      "while", "while", "if", "end", "end", "clear", "set 2", "set 0",
      "-",     "-3",    "+4", ">3",  "<3",  "]",     "> +2",  "< -"};
  std::string text;
  int depth = 0;
  for (const char byte : bytes) {
    const std::string_view word = kWords[static_cast<uint8_t>(byte) & 31U];
    if (word == "end") {
      if (depth == 0) continue;
      --depth;
    }
    text += ' ';
    text += word;
    // A loop body cannot begin with a halt mark: begin it with a step.
    if (word == "while" || word == "if") {
      ++depth;
      text += " -";
    }
  }
  for (; depth > 0; --depth) text += " end";
  return text + " halt";
}

// The picks of ShapedProgram from bytes, one each; 0 once they run out.
struct BytePick {
  std::string_view bytes;
  size_t next = 0;
  uint64_t operator()(uint64_t below) {
    return next < bytes.size() ? static_cast<uint8_t>(bytes[next++]) % below : 0;
  }
};

}  // namespace
}  // namespace hexdelta

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hexdelta;
  if (size == 0) return 0;
  const uint64_t limit = uint64_t{1} << (6U + (data[0] & 0x3FU) % 11U);
  const bool shapes = (data[0] & 0xC0U) == 0xC0U;
  const bool digitPerByte = !shapes && (data[0] & 0x80U) != 0;
  const bool loopWords = !shapes && (data[0] & 0x40U) != 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t split = std::min(rest.find('\0'), rest.size());
  std::string source(rest.substr(0, split));
  if (digitPerByte) {
    for (char& c : source) c = "0123456789abcdef"[static_cast<uint8_t>(c) & 15U];
  }
  const std::string_view input = split < rest.size() ? rest.substr(split + 1) : "";
  if (loopWords || shapes) {
    BytePick pick{source};
    const std::string text = loopWords ? LoopSource(source) : ShapedProgram(pick);
    std::vector<AsmDiagnostic> errors;
    // Text the assembler cannot place says nothing about the engine.
    if (!Assemble(text, AsmOptions{}, &source, &errors)) return 0;
  }

  const ProgramCode program = LoadSourceFromMemory(source);
  const uint64_t cap = StepsBeforeInputRunsOut(program, input, limit);
  // A cap of 0 means none: the program whose first step would read nothing
  // is left out, and the empty one must return at once.
  if (cap == 0 && program.codeLength != 0) return 0;

#if defined(HEXDELTA_NATIVE_TIER) && !defined(HEXDELTA_FUZZ_NATIVE_ONLY)
  nativeCompileAfter = 1 + static_cast<uint32_t>(size % 4);
#endif
  // Up to five breakpoints, at positions the data's length spreads over the program.
  std::vector<int64_t> breakpoints;
  for (uint64_t k = (data[0] & 0x3FU) / 11U; k > 0 && program.codeLength != 0; --k) {
    breakpoints.push_back(static_cast<int64_t>(
        (size * 131 + k * 7919) % static_cast<uint64_t>(program.codeLength)));
  }
  const bool flushBeforeFileRead = (size / 4) % 2 == 0;
  Outcome plain;
  RunWith(nullptr, program, input, cap, breakpoints, flushBeforeFileRead, &plain);
  for (const CacheSetup setup : kFastEngines) {
    Outcome fast;
    RunWith(setup, program, input, cap, breakpoints, flushBeforeFileRead, &fast);
    FUZZ_CHECK(fast.calls.size() == plain.calls.size());
    for (size_t c = 0; c < plain.calls.size(); ++c) {
      FUZZ_CHECK(fast.calls[c].steps == plain.calls[c].steps);
      FUZZ_CHECK(fast.calls[c].halted == plain.calls[c].halted);
      FUZZ_CHECK(fast.calls[c].atBreakpoint == plain.calls[c].atBreakpoint);
      FUZZ_CHECK(fast.calls[c].deepestLoopStack == plain.calls[c].deepestLoopStack);
    }
    FUZZ_CHECK(fast.output == plain.output);
    FUZZ_CHECK(fast.inputConsumed == plain.inputConsumed);
    CheckSameState(plain.machine, fast.machine);
  }
  return 0;
}
