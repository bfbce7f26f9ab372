// The fast engine: runs the program block by block (see decoded_program.h)
// and hands every state it cannot take in one go to the reference step, so
// that what any program does stays exactly what RunPlain does.
#include <memory>
#include <utility>
#include <vector>

#include "core/breakpoints.h"
#include "core/cell_ops.h"
#include "core/decoded_program.h"
#include "core/machine.h"
#include "core/read_number.h"

namespace hexdelta {
namespace {

// The engine's own output buffer; it goes to the console before anything
// else may write or flush there, so the bytes keep their order.
constexpr size_t kOutputBuffer = size_t{1} << 18;
// Room past the limit for the output of one whole block.
constexpr size_t kOutputSlack = 4 * kMaxBlockSteps + 8;

struct EngineOutput {
  std::unique_ptr<uint8_t[]> buffer;
  uint8_t* cursor;
  uint8_t* limit;
};

void HandOver(EngineOutput& out, Console& console) {
  const auto size = static_cast<size_t>(out.cursor - out.buffer.get());
  if (size == 0) return;
  out.cursor = out.buffer.get();
  WriteBytes(console, out.buffer.get(), size);
}

// States the blocks start from: no skip under way, at most one halt mark
// counted, a direction and a previous nibble as the run makes them.
bool BlocksCanStart(const MachineState& m) {
  return m.skipDepth == 0 && (m.haltCount == 0 || m.haltCount == 1) &&
         (m.direction == 0 || m.direction == 1) && IsBlockPrevious(m.previousNibble);
}

Block* NextBlock(DecodedProgram& decoded, Block* b) {
  if (b->next == nullptr) {
    b->next =
        FindBlock(decoded, WrapPosition(b->nextPosition, decoded.program->codeLength),
                  b->endDirection, b->endNibble);
  }
  return b->next;
}

// What made the block loop hand over to the reference steps.
enum class Handover {
  kHalted,      // the run is over
  kStepLimit,   // the cap ends the run inside the next block
  kTapeGrowth,  // the next block needs more tape storage
  kSkip,        // a skip the blocks cannot take whole
  kBreakpoint,  // the next block starts at a breakpoint
};

struct BlockLoop {
  MachineState& m;
  const ProgramCode& program;
  Console& console;
  DecodedProgram& decoded;
  EngineOutput& out;
  uint64_t cap;
  uint64_t steps;
  Block* block = nullptr;
};

// Runs blocks from the state in `m` until a handover; `m` and `steps` then
// hold the exact state before `block` (or after the skip's bracket).
Handover RunBlocks(BlockLoop& loop) {
  MachineState& m = loop.m;
  const int64_t length = loop.program.codeLength;
  DecodedProgram& decoded = loop.decoded;
  EngineOutput& out = loop.out;
  const uint64_t cap = loop.cap;
  uint64_t steps = loop.steps;
  Block* b =
      FindBlock(decoded, WrapPosition(m.position, length), m.direction, m.previousNibble);
  int64_t position = m.position;
  int64_t dp = m.dataPointer;
  int32_t halt = m.haltCount;
  Cell* const cells = m.tape.get() + m.tapeBase;  // address 0
  int64_t low = -m.tapeOffset;
  int64_t high = m.tapeEnd;
  const int64_t storageLow = -m.tapeBase;
  const int64_t storageHigh = m.tapeCapacity - m.tapeBase;
  std::vector<int64_t>& stack = m.loopStack;

  Handover handover = Handover::kHalted;
  for (;;) {
    if (cap - steps < b->steps) {
      handover = Handover::kStepLimit;
      break;
    }
    if (b->atBreakpoint && steps != 0) {
      handover = Handover::kBreakpoint;
      break;
    }
    if (b->touchLow <= b->touchHigh) {
      const int64_t first = dp + b->touchLow;
      const int64_t last = dp + b->touchHigh;
      if (first < low || last >= high) {
        if (first < storageLow || last >= storageHigh) {
          handover = Handover::kTapeGrowth;
          break;
        }
        // The tape holds every address from the lowest to the highest ever
        // touched, whatever the order of the touches inside the block.
        if (first < low) {
          low = first;
          m.tapeOffset = -first;
        }
        if (last >= high) {
          high = last + 1;
          m.tapeEnd = last + 1;
        }
      }
    }
    if (out.cursor >= out.limit) HandOver(out, loop.console);
    const CellOp* const ops = decoded.ops.data() + b->opsBegin;
    RunCellOps(cells + dp, ops, ops + b->opsCount, out.cursor);
    dp += b->endOffset;
    steps += b->steps;
    switch (b->end) {
      case BlockEnd::kOpen:
        if (cells[dp] != 0) {
          stack.push_back(b->endPosition);
          halt = 0;
          position = b->nextPosition;
          b = NextBlock(decoded, b);
          break;
        }
        if (b->skip == SkipEnd::kUnknown) FindSkipEnd(decoded, *b);
        if (b->skip == SkipEnd::kFound && cap - steps >= b->skipSteps) {
          steps += b->skipSteps;
          halt = 0;
          position = b->afterSkipPosition;
          b = b->afterSkip;
          break;
        }
        // The bracket has run; the skip goes on one reference step at a time.
        m.position = b->nextPosition;
        m.dataPointer = dp;
        m.haltCount = 0;
        m.direction = b->endDirection;
        m.previousNibble = b->endNibble;
        m.skipDepth = 1;
        loop.steps = steps;
        HandOver(out, loop.console);
        return Handover::kSkip;
      case BlockEnd::kClose: {
        int64_t target = 0;
        if (!stack.empty()) {
          target = stack.back();
          stack.pop_back();
        }
        if (b->afterPop == nullptr || target != b->poppedPosition) {
          b->poppedKeepsHaltCount = HaltMarkAt(loop.program, target, b->endPrevious);
          b->poppedPosition = target;
          b->afterPopPosition =
              WrapPosition(target, length) + DirectionStep(b->endDirection);
          b->afterPop = FindBlock(decoded, WrapPosition(b->afterPopPosition, length),
                                  b->endDirection, b->endNibble);
        }
        halt = b->poppedKeepsHaltCount && b->steps == 1 ? halt : 0;
        position = b->afterPopPosition;
        b = b->afterPop;
        break;
      }
      case BlockEnd::kJump:
        // Only made for a first instruction whose halt test keeps the count.
        position = b->nextPosition;
        b = NextBlock(decoded, b);
        break;
      case BlockEnd::kContinue:
        halt = 0;
        position = b->nextPosition;
        b = NextBlock(decoded, b);
        break;
      case BlockEnd::kRead: {
        HandOver(out, loop.console);
        cells[dp] = static_cast<Cell>(ReadNumberLine(loop.console));
        halt = 0;
        position = b->nextPosition;
        b = NextBlock(decoded, b);
        break;
      }
      case BlockEnd::kHaltMark: {
        const int32_t count = (b->steps == 1 ? halt : 0) + 1;
        if (count >= 2) {
          m.position = -1;
          m.dataPointer = dp;
          m.haltCount = count;
          m.direction = b->endDirection;
          m.previousNibble = b->endPrevious;
          m.skipDepth = 0;
          loop.steps = steps;
          HandOver(out, loop.console);
          return Handover::kHalted;
        }
        halt = 1;
        position = b->nextPosition;
        b = NextBlock(decoded, b);
        break;
      }
    }
  }
  // Before `b`, exactly as the reference loop would stand there.
  m.position = position;
  m.dataPointer = dp;
  m.haltCount = halt;
  m.direction = b->direction;
  m.previousNibble = b->previous;
  m.skipDepth = 0;
  loop.steps = steps;
  loop.block = b;
  HandOver(out, loop.console);
  return handover;
}

// One reference step, unless the run stops first: at the cap, or before a
// breakpoint other than at the call's first step. False when the run stops.
bool ReferenceStep(BlockLoop& loop, RunResult& result) {
  if (result.steps == loop.cap) return false;
  if (result.steps != 0 &&
      IsBreakpoint(loop.decoded.breakpoints,
                   WrapPosition(loop.m.position, loop.program.codeLength))) {
    result.atBreakpoint = true;
    return false;
  }
  return RunOneStep(loop.m, loop.program, loop.console, result);
}

void RunLoop(BlockLoop& loop, RunResult& result) {
  for (;;) {
    result.steps = loop.steps;
    while (!BlocksCanStart(loop.m)) {
      if (!ReferenceStep(loop, result)) return;
    }
    if (result.steps == loop.cap) return;
    loop.steps = result.steps;
    const Handover handover = RunBlocks(loop);
    result.steps = loop.steps;
    switch (handover) {
      case Handover::kHalted:
        result.halted = true;
        return;
      case Handover::kStepLimit:
        while (ReferenceStep(loop, result)) {
        }
        return;
      case Handover::kBreakpoint:
        result.atBreakpoint = true;
        return;
      case Handover::kTapeGrowth:
        // The reference steps grow the storage exactly where the run needs it.
        for (uint32_t i = 0; i < loop.block->steps; ++i) {
          if (!ReferenceStep(loop, result)) return;
        }
        break;
      case Handover::kSkip:
        break;
    }
    loop.steps = result.steps;
  }
}

// The cache's blocks when they were made for this program and these
// breakpoints; otherwise it starts afresh.
DecodedProgram& CachedProgram(EngineCache& cache, const ProgramCode& program,
                              std::vector<bool> breakpoints) {
  if (!cache.decoded || cache.decoded->program != &program ||
      cache.decoded->breakpoints != breakpoints) {
    cache.decoded.reset(new DecodedProgram);
    cache.decoded->program = &program;
    cache.decoded->breakpoints = std::move(breakpoints);
  }
  return *cache.decoded;
}

}  // namespace

void DecodedProgramDeleter::operator()(DecodedProgram* decoded) const { delete decoded; }

RunResult RunFast(MachineState& m, const ProgramCode& program, Console& console,
                  uint64_t maxSteps) {
  return RunFast(m, program, console, RunLimits{maxSteps, {}});
}

RunResult RunFast(MachineState& m, const ProgramCode& program, Console& console,
                  const RunLimits& limits, EngineCache* cache) {
  RunResult result;
  if (program.codeLength == 0) {
    result.halted = true;
    return result;
  }
  EngineCache ownCache;
  DecodedProgram& decoded =
      CachedProgram(cache != nullptr ? *cache : ownCache, program,
                    BreakpointMarks(limits.breakpoints, program.codeLength));
  EngineOutput out;
  // Not zeroed: only bytes written are ever read.
  out.buffer.reset(new uint8_t[kOutputBuffer + kOutputSlack]);
  out.cursor = out.buffer.get();
  out.limit = out.buffer.get() + kOutputBuffer;
  BlockLoop loop{m,       program, console,
                 decoded, out,     limits.maxSteps == 0 ? UINT64_MAX : limits.maxSteps,
                 0};
  try {
    RunLoop(loop, result);
  } catch (...) {
    // What the program wrote before the failure still goes out.
    HandOver(out, console);
    throw;
  }
  return result;
}

}  // namespace hexdelta
