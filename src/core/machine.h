// The machine: its state and tape, one instruction step, and the run loop.
#ifndef HEXDELTA_CORE_MACHINE_H_
#define HEXDELTA_CORE_MACHINE_H_

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "console/console.h"
#include "core/opcodes.h"

namespace hexdelta {

using Nibble = uint8_t;
using Cell = uint8_t;

// The halt test after "}" may read up to 8 cells past the last nibble.
inline constexpr int64_t kSpareCells = 18;

struct ProgramCode {
  // The nibbles followed by kSpareCells zeros; a single 0 when there are none.
  std::vector<Nibble> code = {0};
  int64_t codeLength = 0;
  // Set by the loader, whose values are all 0 .. 15, so that the engine need
  // not read the whole program to learn it. A program built another way, or
  // changed after loading, leaves it false.
  bool loadedNibbles = false;
};

// Releases tape storage: a block from std::malloc, or, once the tape is
// large, an address range of `mappedBytes` bytes reserved from the system,
// the storage starting `mappedOffset` bytes into it.
struct FreeDeleter {
  size_t mappedBytes = 0;
  size_t mappedOffset = 0;
  void operator()(void* p) const;
};

inline constexpr int64_t kInitialTapeEnd = 64;
inline constexpr int64_t kInitialDataPointer = 36;

struct MachineState {
  int64_t tapeEnd = kInitialTapeEnd;  // exclusive upper bound of held addresses
  // Storage of the held cells, zero outside them: address a lives at index
  // a + tapeBase, and the storage keeps headroom at both ends.
  std::unique_ptr<Cell[], FreeDeleter> tape;
  int64_t tapeOffset = 0;  // number of held cells below address 0
  int64_t dataPointer = kInitialDataPointer;
  int32_t direction = 1;  // 1 forward, 0 backward
  std::vector<int64_t> loopStack;
  int32_t skipDepth = 0;
  int32_t previousNibble = 0;
  int32_t haltCount = 0;
  int64_t position = 0;
  int64_t tapeBase = 0;      // storage index of address 0
  int64_t tapeCapacity = 0;  // cells of storage
};

// Number of cells the tape holds: tapeEnd + tapeOffset.
inline int64_t TapeSize(const MachineState& m) { return m.tapeEnd + m.tapeOffset; }

void CreateTape(MachineState& m);
// Grows the tape to cover the address, then returns its cell.
Cell ReadCell(MachineState& m, int64_t address);
void WriteCell(MachineState& m, int64_t address, Cell value);
void PushPosition(MachineState& m, int64_t value);
// 0 on an empty stack.
int64_t PopPosition(MachineState& m);

// Wraps a position into 0 .. codeLength - 1; codeLength must be positive.
inline int64_t WrapPosition(int64_t position, int64_t codeLength) {
  if (position >= 0 && position < codeLength) return position;
  if (position == codeLength) return 0;
  if (position == -1) return codeLength - 1;
  position %= codeLength;
  return position < 0 ? position + codeLength : position;
}

// The place the run moves after each step: one forward or one backward.
inline constexpr int64_t DirectionStep(int32_t direction) {
  return direction != 0 ? 1 : -1;
}

// The halt test: whether the nibble at `target` (where an instruction left the
// position) differs from `previous` by 15. A target outside the code holds no
// nibble and is no halt mark.
bool HaltMarkAt(const ProgramCode& program, int64_t target, int32_t previous);

// Executes one instruction; returns -1 when the run is to end, otherwise the
// position the run goes on from (after any jump of this instruction).
int64_t Step(MachineState& m, const ProgramCode& program, int64_t position,
             Console& console);

struct RunResult {
  uint64_t steps = 0;
  bool halted = false;
  bool atBreakpoint = false;  // stopped before the step at a breakpoint
  // The most entries the loop stack held at any time of the call, its
  // depth at the start included.
  size_t deepestLoopStack = 0;
};

// Where a run stops before it halts. A run never stops at a breakpoint
// before its own first step, so that going on from a breakpoint moves on.
struct RunLimits {
  uint64_t maxSteps = 0;             // steps of this call; 0: no cap
  std::vector<int64_t> breakpoints;  // positions 0 .. codeLength - 1, any order
};

// One turn of the reference run loop: Step, count it, then move one place in
// the current direction. False when the step ended the run.
bool RunOneStep(MachineState& m, const ProgramCode& program, Console& console,
                RunResult& result);

// Whether the step the run makes next, from m.position, reads a line: a ","
// met outside a skip. For callers that must stop before a read finds no input.
bool NextStepReads(const MachineState& m, const ProgramCode& program);

// The reference run loop: one Step per instruction. A cap of 0 means none.
RunResult RunPlain(MachineState& m, const ProgramCode& program, Console& console,
                   uint64_t maxSteps = 0);
RunResult RunPlain(MachineState& m, const ProgramCode& program, Console& console,
                   const RunLimits& limits);

struct DecodedProgram;
struct DecodedProgramDeleter {
  void operator()(DecodedProgram* decoded) const;
};

// The fast engine's decoded blocks, kept across calls by a caller that runs
// one program in pieces (a debugger, a tracer window), so that each call
// does not decode afresh. Starts empty; the engine fills it. It belongs to
// one program: the engine starts it afresh when it is handed another
// ProgramCode object or other breakpoints, but a program changed in place
// needs a fresh cache.
struct CodeTier;
// EngineCache::chainAfterRuns unless the caller says otherwise.
inline constexpr uint32_t kDefaultChainAfterRuns = 16;
struct EngineCache {
  std::unique_ptr<DecodedProgram, DecodedProgramDeleter> decoded;
  // Makes the tier that compiles the hot blocks of a program decoded
  // afresh; null: the blocks are only interpreted.
  std::unique_ptr<CodeTier> (*makeTier)() = nullptr;
  // Runs of a block before the blocks that follow it are planned to run
  // as one chain (core/block_chain.h); 0: never, the blocks run one at a
  // time. Tests set 1 to reach chains on short runs. With makeTier, the
  // chains run until the tier first compiles; from then on there are none.
  uint32_t chainAfterRuns = kDefaultChainAfterRuns;
};

// The fast engine: the same observable behaviour as RunPlain (output bytes in
// the same order relative to every read, final state, step count, where it
// stops).
RunResult RunFast(MachineState& m, const ProgramCode& program, Console& console,
                  uint64_t maxSteps = 0);
RunResult RunFast(MachineState& m, const ProgramCode& program, Console& console,
                  const RunLimits& limits, EngineCache* cache = nullptr);

uint32_t RotateLeft32(uint32_t value);
int32_t ParseInt(const Text& text);
Text FormatInt(int32_t value);
Text CharFromCode(int32_t code);

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_MACHINE_H_
