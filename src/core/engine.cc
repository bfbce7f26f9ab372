// The fast engine: runs the program block by block (see decoded_program.h)
// and hands every state it cannot take in one go to the reference step, so
// that what any program does stays exactly what RunPlain does.
#include <string.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/breakpoints.h"
#include "core/cell_ops.h"
#include "core/chain_plan.h"
#include "core/chain_run.h"
#include "core/code_tier.h"
#include "core/decoded_program.h"
#include "core/fold_plan.h"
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

void HandOverOutput(EngineOutput& out, Console& console) {
  const auto size = static_cast<size_t>(out.cursor - out.buffer.get());
  if (size == 0) return;
  HandOverAttached(console, size);
  out.cursor = out.buffer.get();
}

// The buffer stays attached to the console, for a terminating signal to send
// its bytes, exactly as long as the run uses it.
struct AttachedOutput {
  AttachedOutput(Console& c, const uint8_t* buffer) : console(c) {
    AttachOutput(console, buffer);
  }
  ~AttachedOutput() { DetachOutput(console); }
  AttachedOutput(const AttachedOutput&) = delete;
  AttachedOutput& operator=(const AttachedOutput&) = delete;
  Console& console;
};

// States the blocks start from: no skip under way, at most one halt mark
// counted, a direction and a previous nibble as the run makes them.
bool BlocksCanStart(const MachineState& m) {
  return m.skipDepth == 0 && (m.haltCount == 0 || m.haltCount == 1) &&
         (m.direction == 0 || m.direction == 1) && m.previousNibble >= 0 &&
         m.previousNibble <= 15;
}

// Why the block loop stopped and handed the run to the reference steps.
enum class BlocksStop {
  kNone,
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
  size_t deepestStack;
  Block* block = nullptr;
  std::vector<Cell> undo;  // the cells a nested pass may change, before it
};

// The machine's fields that the blocks change, held apart while they run,
// and the steps the cap leaves, which one test per block compares with the
// block's steps. Between blocks only the first four move; direction,
// previous nibble and skip depth are those of the block about to run.
// The block loop keeps them in a local whose address no call sees: a cell
// written through a Cell* could otherwise change any of them, as far as
// the compiler knows, and each block would reload them from memory.
struct Registers {
  int64_t position;
  int64_t dataPointer;
  int32_t haltCount;
  uint64_t stepsLeft;  // the cap less the steps taken
  int32_t direction = 1;
  int32_t previousNibble = 0;
  int32_t skipDepth = 0;
};

// The registers a fold reads and moves.
struct FoldRegisters {
  int64_t dataPointer;
  uint64_t stepsLeft;
  size_t stackDepth;  // entries on the loop stack at the loop's test
};

// The held part of the tape and its storage, as addresses.
struct TapeView {
  Cell* cells;   // address 0
  int64_t low;   // lowest held address
  int64_t high;  // one past the highest
  int64_t storageLow;
  int64_t storageHigh;
};

TapeView ViewTape(const MachineState& m) {
  return TapeView{m.tape.get() + m.tapeBase, -m.tapeOffset, m.tapeEnd, -m.tapeBase,
                  m.tapeCapacity - m.tapeBase};
}

// The tape holds every address from the lowest to the highest ever touched,
// whatever the order of the touches. False when the storage must grow first.
bool CoverRange(TapeView& tape, MachineState& m, int64_t first, int64_t last) {
  if (first >= tape.low && last < tape.high) return true;
  if (first < tape.storageLow || last >= tape.storageHigh) return false;
  if (first < tape.low) {
    tape.low = first;
    m.tapeOffset = -first;
  }
  if (last >= tape.high) {
    tape.high = last + 1;
    m.tapeEnd = last + 1;
  }
  return true;
}

bool CoverTouches(TapeView& tape, MachineState& m, const Block& b, int64_t dp) {
  return b.touchLow > b.touchHigh ||
         CoverRange(tape, m, dp + b.touchLow, dp + b.touchHigh);
}

// The address where a scan from `from` (a cell not 0) by `stride` finds a
// zero cell, or where `passes` passes take it first. Cells outside the held
// range read 0, so the scan ends at its edge at the latest.
int64_t ScanEnd(const TapeView& tape, int64_t from, int64_t stride, uint64_t passes) {
  const Cell* cells = tape.cells;
  if (stride == 1) {
    const auto span = static_cast<uint64_t>(tape.high - from - 1);
    const void* zero =
        std::memchr(cells + from + 1, 0, static_cast<size_t>(std::min(span, passes)));
    if (zero != nullptr) return static_cast<const Cell*>(zero) - cells;
    return from + static_cast<int64_t>(std::min(span + 1, passes));
  }
  if (stride == -1) {
    const auto span = static_cast<uint64_t>(from - tape.low);
    const uint64_t n = std::min(span, passes);
    const void* zero =
        ::memrchr(cells + from - static_cast<int64_t>(n), 0, static_cast<size_t>(n));
    if (zero != nullptr) return static_cast<const Cell*>(zero) - cells;
    return from - static_cast<int64_t>(std::min(span + 1, passes));
  }
  int64_t at = from;
  for (uint64_t n = 0; n < passes; ++n) {
    at += stride;
    if (at < tape.low || at >= tape.high || cells[at] == 0) break;
  }
  return at;
}

// Nested passes run in one go at most; a loop that goes on longer comes
// back to the blocks for one pass now and then.
constexpr uint32_t kMaxNestedPasses = 4096;
// Passes of inner nested loops that one outer pass may take.
constexpr uint64_t kMaxInnerPasses = uint64_t{1} << 16;

// Runs the nested loop's passes one by one while they fit under the cap and
// every inner loop in them ends. The run then stands at the loop's test.
void FoldNested(BlockLoop& loop, FoldRegisters& r, TapeView& tape, LoopFold& fold) {
  const int64_t low = r.dataPointer + fold.reachLow;
  const int64_t high = r.dataPointer + fold.reachHigh;
  // The cells past the held range read 0, so the pass may work on them
  // before the tape is grown to what it touched.
  if (low < tape.storageLow || high >= tape.storageHigh) return;
  const auto width = static_cast<size_t>(high - low + 1);
  if (loop.undo.size() < width) loop.undo.resize(width);
  Cell* const test = tape.cells + r.dataPointer;
  Cell* const first = tape.cells + low;
  uint64_t steps = 0;
  int64_t touchLow = 0;
  int64_t touchHigh = 0;
  for (uint32_t n = 0; n < kMaxNestedPasses && *test != 0; ++n) {
    std::memcpy(loop.undo.data(), first, width);
    NestedRun run;
    run.innerPassesLeft = kMaxInnerPasses;
    const bool ran = RunNestedPass(fold, test, 0, 1, run);
    if (!ran || run.steps > r.stepsLeft - steps) {
      std::memcpy(first, loop.undo.data(), width);
      // An inner loop that does not end, one no longer folded or too many
      // inner passes: the blocks take this loop from now on.
      if (!ran) fold.shape = FoldShape::kNone;
      break;
    }
    touchLow = std::min(touchLow, run.touchLow);
    touchHigh = std::max(touchHigh, run.touchHigh);
    steps += run.steps;
    loop.deepestStack =
        std::max(loop.deepestStack, r.stackDepth + run.deepest);
  }
  if (steps == 0) return;
  CoverRange(tape, loop.m, r.dataPointer + touchLow, r.dataPointer + touchHigh);
  r.stepsLeft -= steps;
}

// Runs as many of the loop's passes at once as end the loop or fit under the
// cap; the run then stands at the loop's test again.
void Fold(BlockLoop& loop, FoldRegisters& r, TapeView& tape, LoopFold& fold) {
  if (fold.shape == FoldShape::kNested) {
    FoldNested(loop, r, tape, fold);
    return;
  }
  const uint64_t fits = r.stepsLeft / fold.passSteps;
  if (fits == 0) return;
  Cell* const here = tape.cells + r.dataPointer;
  uint64_t passes = 0;
  if (fold.shape == FoldShape::kInPlace) {
    passes = PassesToEnd(fold, *here);
    if (passes == kNoEnd && loop.cap == UINT64_MAX) {
      // The loop never ends and nothing stops it: the run stays in it for
      // ever, so the blocks may run it as the plain loop would.
      fold.shape = FoldShape::kNone;
      return;
    }
    passes = std::min(passes, fits);
    if (!CoverRange(tape, loop.m, r.dataPointer + fold.touchLow,
                    r.dataPointer + fold.touchHigh)) {
      return;
    }
    RunPasses(fold, here, passes);
  } else {
    const int64_t end = ScanEnd(tape, r.dataPointer, fold.stride, fits);
    if (!CoverRange(tape, loop.m, end, end)) return;
    passes = static_cast<uint64_t>((end - r.dataPointer) / fold.stride);
    r.dataPointer = end;
  }
  r.stepsLeft -= passes * fold.passSteps;
  // Each pass runs with its own bracket pushed.
  if (passes != 0) {
    loop.deepestStack = std::max(loop.deepestStack, r.stackDepth + 1);
  }
}

// Fold through copies of the registers and the tape view, so that the
// block loop's own never have their address taken.
[[gnu::always_inline]] inline void FoldFromBlocks(BlockLoop& loop, Registers& r,
                                                  TapeView& tape, LoopFold& fold) {
  FoldRegisters foldRegisters{r.dataPointer, r.stepsLeft, loop.m.loopStack.size()};
  TapeView foldTape = tape;
  Fold(loop, foldRegisters, foldTape, fold);
  r.dataPointer = foldRegisters.dataPointer;
  r.stepsLeft = foldRegisters.stepsLeft;
  tape.low = foldTape.low;
  tape.high = foldTape.high;
}

// Whether nothing can stop `b` from running now, the tape already holding
// every cell it touches: one test for the common case. When it says no,
// Obstacle says what stops the block, if anything does.
[[gnu::always_inline]] inline bool ClearToRun(const TapeView& tape, const Registers& r,
                                              const Block& b) {
  return r.stepsLeft >= b.guardSteps && r.dataPointer + b.touchLow >= tape.low &&
         r.dataPointer + b.touchHigh < tape.high;
}

// What stops `b` from running now; kNone when nothing does.
[[gnu::always_inline]] inline BlocksStop Obstacle(BlockLoop& loop, TapeView& tape,
                                                const Registers& r, const Block& b) {
  if (r.stepsLeft < b.steps) return BlocksStop::kStepLimit;
  // Not before the call's first step.
  if (b.atBreakpoint && r.stepsLeft != loop.cap) return BlocksStop::kBreakpoint;
  if (!CoverTouches(tape, loop.m, b, r.dataPointer)) return BlocksStop::kTapeGrowth;
  return BlocksStop::kNone;
}

// The state right after the block's last instruction, when that one ends
// the blocks' run (a halt, or a skip left to the reference steps).
void StandAfter(Registers& r, const Block& b, int64_t position, int32_t previous) {
  r.position = position;
  r.direction = b.endDirection;
  r.previousNibble = previous;
}

// Where the run goes on when `b` pops `target`: one step past it.
int64_t PositionAfterPop(const Block& b, int64_t target, int64_t codeLength) {
  return WrapPosition(target, codeLength) + DirectionStep(b.endDirection);
}

// Keeps in `b` where its last pop, of `target`, led: to `next`.
void RememberPop(const ProgramCode& program, Block& b, int64_t target, int64_t after,
                 Block* next) {
  b.poppedKeepsHaltCount = HaltMarkAt(program, target, b.endPrevious);
  b.poppedPosition = target;
  b.afterPopPosition = after;
  b.afterPop = next;
  b.popLoopsBack = next->end == BlockEnd::kOpen && next->ops.empty() &&
                   next->endOffset == 0 && next->endPosition == target;
}

[[gnu::always_inline]] inline Block* AfterPop(BlockLoop& loop, Registers& r, Block& b) {
  std::vector<int64_t>& stack = loop.m.loopStack;
  int64_t target = 0;
  if (!stack.empty()) {
    target = stack.back();
    stack.pop_back();
  }
  if (b.afterPop == nullptr || target != b.poppedPosition) {
    const int64_t length = loop.program.codeLength;
    const int64_t after = PositionAfterPop(b, target, length);
    RememberPop(loop.program, b, target, after,
                FindBlock(loop.decoded, WrapPosition(after, length), b.endDirection,
                          b.endNibble));
  }
  r.haltCount = b.poppedKeepsHaltCount && b.steps == 1 ? r.haltCount : 0;
  r.position = b.afterPopPosition;
  return b.afterPop;
}

// The opening bracket that ends `b` found a zero cell: the skip of the
// loop's body, whole when it may, else left to the reference steps.
[[gnu::always_inline]] inline Block* SkipBody(BlockLoop& loop, Registers& r, Block& b,
                                              BlocksStop& stop) {
  if (!b.skipPlanned) PlanBlockSkip(loop.decoded, b);
  if (b.skipWhole && r.stepsLeft >= b.skip.length) {
    r.stepsLeft -= b.skip.length;
    r.position = b.afterSkipPosition;
    return b.afterSkip;
  }
  // The bracket has run; the run loop takes the skip as far as it may.
  StandAfter(r, b, b.nextPosition, b.endNibble);
  r.skipDepth = 1;
  stop = BlocksStop::kSkip;
  return nullptr;
}

// A closing bracket whose pop leads back to its loop's test (popLoopsBack),
// with the test run at once, as the block loop would run it next: a
// cell not 0 pushes back what the pop took, so the stack stays as it is.
// Null when that block cannot run now that way; AfterPop then takes it.
[[gnu::always_inline]] inline Block* LoopBack(BlockLoop& loop, Registers& r,
                                              TapeView& tape, Block& b,
                                              BlocksStop& stop) {
  std::vector<int64_t>& stack = loop.m.loopStack;
  Block& test = *b.afterPop;
  if (stack.empty() || stack.back() != b.poppedPosition || !ClearToRun(tape, r, test)) {
    return nullptr;
  }
  const bool again = tape.cells[r.dataPointer] != 0;
  // A loop that may fold goes the long way, to its fold.
  if (again && !test.unfolded) return nullptr;
  r.stepsLeft -= test.steps;
  r.haltCount = 0;
  if (again) {
    r.position = test.nextPosition;
    return NextBlock(loop.decoded, test);
  }
  stack.pop_back();
  return SkipBody(loop, r, test, stop);
}

// The "," that ends a block. A line the input already holds needs no flush
// before it, so the output stays in the engine's buffer; any other read
// hands it over first.
Cell ReadWholeLineCell(BlockLoop& loop) {
  HandOverOutput(loop.out, loop.console);
  return static_cast<Cell>(ReadNumberLine(loop.console));
}

Cell ReadLineCell(BlockLoop& loop) {
  Cell cell = 0;
  return ReadHeldCellLine(loop.console, &cell) ? cell : ReadWholeLineCell(loop);
}

// Runs the block's last instruction: the block to run next, or null with
// `r` and `stop` saying where the blocks stop.
[[gnu::always_inline]] inline Block* FinishBlock(BlockLoop& loop, Registers& r,
                                                 TapeView& tape, Block& b,
                                                 BlocksStop& stop) {
  Cell* const cells = tape.cells;
  switch (b.end) {
    case BlockEnd::kOpen:
      r.haltCount = 0;
      if (cells[r.dataPointer] != 0 && !b.unfolded) {
        if (b.fold == nullptr) b.fold = PlanFoldOnce(loop.decoded, b);
        if (b.fold->shape != FoldShape::kNone) {
          FoldFromBlocks(loop, r, tape, *b.fold);
        } else {
          b.unfolded = true;
        }
      }
      if (cells[r.dataPointer] != 0) {
        loop.m.loopStack.push_back(b.endPosition);
        loop.deepestStack = std::max(loop.deepestStack, loop.m.loopStack.size());
        r.position = b.nextPosition;
        return NextBlock(loop.decoded, b);
      }
      return SkipBody(loop, r, b, stop);
    case BlockEnd::kClose:
      if (b.popLoopsBack) {
        Block* const next = LoopBack(loop, r, tape, b, stop);
        if (next != nullptr || stop != BlocksStop::kNone) return next;
      }
      return AfterPop(loop, r, b);
    case BlockEnd::kJump:
      // Only made for a first instruction whose halt test keeps the count.
      r.position = b.nextPosition;
      return NextBlock(loop.decoded, b);
    case BlockEnd::kContinue:
      r.haltCount = 0;
      r.position = b.nextPosition;
      return NextBlock(loop.decoded, b);
    case BlockEnd::kRead:
      cells[r.dataPointer] = ReadLineCell(loop);
      r.haltCount = 0;
      r.position = b.nextPosition;
      return NextBlock(loop.decoded, b);
    case BlockEnd::kHaltMark:
      r.haltCount = (b.steps == 1 ? r.haltCount : 0) + 1;
      if (r.haltCount < 2) {
        r.position = b.nextPosition;
        return NextBlock(loop.decoded, b);
      }
      // The halting step leaves the previous nibble as it was.
      StandAfter(r, b, -1, b.endPrevious);
      stop = BlocksStop::kHalted;
      return nullptr;
  }
  return nullptr;
}

// The block's cell operations, and its moves of the data pointer and the
// steps left.
[[gnu::always_inline]] inline void RunBody(BlockLoop& loop, Registers& r,
                                           const TapeView& tape, const Block& b) {
  Cell* const here = tape.cells + r.dataPointer;
  const CellOp* const ops = b.ops.data();
  const CellOp* const opsEnd = ops + b.ops.size();
  if (b.onlyAdds) {
    RunAdds(here, ops, opsEnd);
  } else {
    uint8_t* cursor = loop.out.cursor;
    RunCellOps(here, ops, opsEnd, cursor);
    loop.out.cursor = cursor;
    if (b.writes) {
      // A signal finds the output of whole blocks only.
      PublishAttached(loop.console, static_cast<size_t>(cursor - loop.out.buffer.get()));
      if (cursor >= loop.out.limit) HandOverOutput(loop.out, loop.console);
    }
  }
  r.dataPointer += b.endOffset;
  r.stepsLeft -= b.steps;
}

// The chains go before the tier first compiles, and none is planned again:
// a block with a chain, or counting runs for one, fails every guard, and
// compiled code keeps the guard a block had when it was compiled.
[[gnu::noinline]] void LeaveChainsToTier(DecodedProgram& decoded) {
  decoded.chainsLeftToTier = true;
  for (Block& b : decoded.blocks) {
    b.chain = nullptr;
    b.runsBeforeChain = 0;
    SetGuard(b);
  }
}

// Whether the block runs as compiled code: it has some, or has now run
// often enough to be handed to the tier, which may compile it.
[[gnu::always_inline]] inline bool WantsNative(CodeTier& tier, DecodedProgram& decoded,
                                               Block& b) {
  if (b.native != nullptr) return true;
  if (++b.runs != tier.compileAfter) return false;
  if (!decoded.chainsLeftToTier) LeaveChainsToTier(decoded);
  tier.Compile(decoded, b);
  return b.native != nullptr;
}

// The blocks of a chain count their runs in it (ChainRunsForTier); when
// one of them is due for the tier, the chain's first block is handed over
// at its next run, by itself (WantsNative), and the rest at theirs once
// the chains are gone.
[[gnu::always_inline]] inline bool DueForTier(const CodeTier* tier, Block& b) {
  if (tier == nullptr || tier->compileAfter == 0 || b.runs + 1 < tier->compileAfter) {
    return false;
  }
  b.runs = tier->compileAfter - 1;
  return true;
}

[[gnu::noinline]] void ChainRunsForTier(const CodeTier& tier, const BlockChain& chain,
                                        size_t linksRun) {
  if (tier.compileAfter == 0) return;
  const uint32_t due = tier.compileAfter - 1;
  Block& first = *chain.links.front().block;
  const size_t links = std::min(linksRun, chain.links.size());
  for (size_t i = 0; i < links; ++i) {
    Block& b = *chain.links[i].block;
    if (b.runs < due && ++b.runs == due) first.runs = due;
  }
}

// Entries compiled code may push before it must call for more room.
constexpr size_t kNativeStackRoom = 4;

// The runs one way out of compiled code into a block with none counts for:
// a block reached from compiled code before it had a block to go to costs
// a way out of the code and back at each entry, far more than a run.
constexpr uint32_t kRunsPerExit = 64;

// Counts the code's way out into `b`, at its start, towards compiling it.
void CountExitInto(const CodeTier& tier, Block& b) {
  if (b.native != nullptr || b.runs >= tier.compileAfter) return;
  b.runs = std::min(b.runs + kRunsPerExit, tier.compileAfter - 1);
}

// NativeFrame::fold: FinishBlock's fold at an opening bracket, for compiled
// code. Loops not planned yet are left to the block loop, and so is a
// nested pass whose copy of the cells cannot be had.
bool FoldForNative(NativeFrame* frame, Block* b) noexcept {
  if (b->unfolded) return true;
  if (b->fold == nullptr) return false;
  if (b->fold->shape == FoldShape::kNone) {
    b->unfolded = true;
    return true;
  }
  BlockLoop& loop = *static_cast<BlockLoop*>(frame->blockLoop);
  loop.deepestStack = static_cast<size_t>(frame->deepestStack);
  FoldRegisters r{frame->dataPointer, frame->stepsLeft, static_cast<size_t>(frame->stackSize)};
  TapeView tape = ViewTape(loop.m);
  bool folded = true;
  try {
    Fold(loop, r, tape, *b->fold);
  } catch (const std::bad_alloc&) {
    folded = false;  // before the fold changed anything
  }
  frame->dataPointer = r.dataPointer;
  frame->stepsLeft = r.stepsLeft;
  frame->tapeLow = tape.low;
  frame->tapeHigh = tape.high;
  frame->deepestStack = loop.deepestStack;
  return folded;
}

// NativeFrame::popElsewhere: AfterPop for compiled code, with the same
// memory of the last pop, but for a block not made yet, which only the
// block loop makes.
const void* PopElsewhereForNative(NativeFrame* frame, Block* b) noexcept {
  const BlockLoop& loop = *static_cast<BlockLoop*>(frame->blockLoop);
  const int64_t target = frame->stack[frame->stackSize - 1];
  if (b->afterPop == nullptr || target != b->poppedPosition) {
    const int64_t length = loop.program.codeLength;
    const int64_t after = PositionAfterPop(*b, target, length);
    Block* const next =
        MadeBlock(loop.decoded, WrapPosition(after, length), b->endDirection, b->endNibble);
    if (next == nullptr) return nullptr;
    RememberPop(loop.program, *b, target, after, next);
  }
  if (!b->poppedKeepsHaltCount || b->steps != 1) frame->haltCount = 0;
  frame->position = b->afterPopPosition;
  frame->block = b->afterPop;
  return b->afterPop->nativeBody;
}

// NativeFrame::readHeld: the start of FinishBlock's read, for compiled
// code. A line the input holds changes nothing but the cell and the input.
bool ReadHeldForNative(void* input, Cell* cell) noexcept {
  return ReadHeldCellLine(*static_cast<Console*>(input), cell);
}

// NativeFrame::read: the rest of FinishBlock's read, which hands the output
// over first.
bool ReadForNative(NativeFrame* frame, Block* /*b*/) noexcept {
  BlockLoop& loop = *static_cast<BlockLoop*>(frame->blockLoop);
  loop.out.cursor = frame->cursor;
  try {
    frame->cells[frame->dataPointer] = ReadWholeLineCell(loop);
  } catch (...) {
    frame->cursor = loop.out.cursor;
    frame->failure = std::current_exception();
    return false;
  }
  frame->cursor = loop.out.cursor;
  frame->consoleBytes = loop.console.outputSize;
  return true;
}

// NativeFrame::growStack: twice the room, the entries below it kept.
bool GrowStackForNative(NativeFrame* frame) noexcept {
  std::vector<int64_t>& stack = static_cast<BlockLoop*>(frame->blockLoop)->m.loopStack;
  try {
    stack.resize(2 * stack.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  frame->stack = stack.data();
  frame->stackRoom = stack.size();
  return true;
}

// Where compiled code left the block loop: at a block's start, or after
// its cell operations.
struct NativeExit {
  Registers registers;
  int64_t tapeLow;
  int64_t tapeHigh;
  Block* block;
  bool afterBody;
};

// Runs the compiled code of `b`, clear to run, from the registers. They go
// by value, so that the block loop's never have their address taken.
[[gnu::noinline]] NativeExit RunNative(BlockLoop& loop, Block* b, TapeView tape,
                                       Registers r) {
  std::vector<int64_t>& stack = loop.m.loopStack;
  const size_t depth = stack.size();
  stack.resize(depth + kNativeStackRoom);
  NativeFrame frame{tape.cells,
                    r.dataPointer,
                    r.stepsLeft,
                    tape.low,
                    tape.high,
                    stack.data(),
                    depth,
                    stack.size(),
                    loop.deepestStack,
                    loop.out.cursor,
                    loop.out.buffer.get(),
                    loop.out.limit,
                    &loop.console.signalView.unsent,
                    loop.console.outputSize,
                    FoldForNative,
                    PopElsewhereForNative,
                    ReadForNative,
                    ReadHeldForNative,
                    &loop.console,
                    GrowStackForNative,
                    &loop,
                    r.position,
                    b,
                    r.haltCount,
                    0,
                    {}};
  b->native(&frame);
  loop.out.cursor = frame.cursor;
  stack.resize(static_cast<size_t>(frame.stackSize));
  loop.deepestStack = static_cast<size_t>(frame.deepestStack);
  // As if the block loop's own read had thrown it, here.
  if (frame.failure) std::rethrow_exception(frame.failure);
  r.dataPointer = frame.dataPointer;
  r.stepsLeft = frame.stepsLeft;
  r.haltCount = frame.haltCount;
  r.position = frame.position;
  if (frame.afterBody == 0) CountExitInto(*loop.decoded.tier, *frame.block);
  return NativeExit{r, frame.tapeLow, frame.tapeHigh, frame.block, frame.afterBody != 0};
}

// A signal finds the output of whole blocks (or chains) only.
[[gnu::always_inline]] inline void PublishOutput(BlockLoop& loop) {
  const size_t size = static_cast<size_t>(loop.out.cursor - loop.out.buffer.get());
  PublishAttached(loop.console, size);
  if (loop.out.cursor >= loop.out.limit) HandOverOutput(loop.out, loop.console);
}

// Links a chain needs, unless it goes round, to save the block loop more
// than the chain's entry and exit cost (callgrind on bench/real: chains of
// two and three links ran slower than their blocks).
constexpr size_t kMinChainLinks = 4;

bool ChainPays(const BlockChain& chain) {
  return chain.links.size() >= kMinChainLinks ||
         chain.links.back().kind == LinkKind::kLoopBack;
}

// Runs of a block before its next plan, while it has plans left.
uint32_t RunsBeforeNextPlan(const DecodedProgram& decoded, const Block& b) {
  return b.chainPlans < kMaxChainPlans ? RunsBeforeChain(decoded) : 0;
}

// Plans of a block that one plan without a chain that pays uses up.
constexpr uint8_t kPlansPerUnpaid = 4;

// A later plan sees more of the ways the run has taken from the block.
[[gnu::noinline]] void ReplanChain(DecodedProgram& decoded, Block& b) {
  BlockChain* const chain = PlanChain(decoded, b);
  const bool pays = chain != nullptr && ChainPays(*chain);
  if (pays) {
    b.chain = chain;
  } else if (chain != nullptr) {
    // It was planned last, after its later rounds if it has them.
    const bool rounds = chain->laterRounds != nullptr;
    decoded.chains.pop_back();
    if (rounds) decoded.chains.pop_back();
  }
  // A block whose plans do not pay soon stops paying for them.
  b.chainPlans = static_cast<uint8_t>(b.chainPlans + (pays ? 1 : kPlansPerUnpaid));
  b.runsBeforeChain = RunsBeforeNextPlan(decoded, b);
  SetGuard(b);
}

// A run of a block that counts its runs towards a chain.
[[gnu::always_inline]] inline void CountRun(DecodedProgram& decoded, Block& b) {
  if (b.runsBeforeChain != 0 && --b.runsBeforeChain == 0) ReplanChain(decoded, b);
}

// A chain whose runs often end early goes; its block plans another later,
// while it has plans left.
[[gnu::noinline]] void DropChainIfShort(DecodedProgram& decoded, BlockChain& chain) {
  if (chain.shortRuns * uint64_t{4} >= chain.runs) {
    Block& first = *chain.links.front().block;
    first.chain = nullptr;
    // A round that moves into cells not held yet fails the test every time.
    if (chain.failedTests == chain.runs) {
      first.chainPlans = static_cast<uint8_t>(
          std::min<uint32_t>(kMaxChainPlans, first.chainPlans + kPlansPerUnpaid - 1));
    }
    first.runsBeforeChain = RunsBeforeNextPlan(decoded, first);
    SetGuard(first);
  }
  chain.runs = 0;
  chain.shortRuns = 0;
  chain.failedTests = 0;
}

// A run of the chain that ended before its last link, or that did not
// start because its test failed where the first block's would not.
[[gnu::always_inline]] inline void CountShortRun(DecodedProgram& decoded, BlockChain& chain) {
  if (++chain.shortRuns >= kShortRunsToReplan) DropChainIfShort(decoded, chain);
}

// Whether nothing can stop the chain before its end but its own links.
[[gnu::always_inline]] inline bool ChainClear(const TapeView& tape, const Registers& r,
                                              const BlockChain& chain) {
  return r.stepsLeft >= chain.guardSteps && r.dataPointer + chain.touchLow >= tape.low &&
         r.dataPointer + chain.touchHigh < tape.high;
}

// Where a chain's run left the block loop: the block whose end it runs
// next, and the registers the chain moved.
struct ChainExit {
  Block* block;
  int64_t dataPointer;
  uint64_t stepsLeft;
  int32_t haltCount;
};

// Runs the chain from `dataPointer`. Inlined into the block loop, which
// then saves a call per chain (callgrind: fewer instructions than a call
// on every real program); the registers go by value, so that the block
// loop's never have their address taken.
[[gnu::always_inline]] inline ChainExit RunChainOfBlocks(BlockLoop& loop, BlockChain& chain,
                                                         TapeView tape, int64_t dataPointer,
                                                         uint64_t stepsLeft,
                                                         int32_t haltCount) {
  Cell* const here = tape.cells + dataPointer;
  ChainRun run{here,      tape.cells + tape.low, tape.cells + tape.high,
               stepsLeft, haltCount,             loop.out.cursor,
               loop.deepestStack};
  const ChainLink& stop = RunChain(chain, run, loop.m.loopStack);
  loop.deepestStack = run.deepestStack;
  if (chain.writes) {
    loop.out.cursor = run.cursor;
    PublishOutput(loop);
  }
  ++chain.runs;
  // A run that ends at a loop the chain enters, its cell 0, leaves the
  // block loop that loop's test, as a chain that ended with it would: the
  // loop's last pass, not a plan gone wrong.
  if (stop.kind != LinkKind::kLast && stop.kind != LinkKind::kEnter) {
    CountShortRun(loop.decoded, chain);
  }
  if (const CodeTier* const tier = loop.decoded.tier.get()) {
    ChainRunsForTier(*tier, chain, LinkIndex(chain, stop) + 1);
  }
  return ChainExit{stop.block, dataPointer + (run.base - here) + stop.endOffset,
                   run.stepsLeft, run.haltCount};
}

// Runs blocks from the state in `m` until they stop; `m` and `steps` then
// hold the exact state the reference loop would have there. Not inlined
// into the run loop, whose state would crowd the block loop's registers.
[[gnu::noinline]] BlocksStop RunBlocks(BlockLoop& loop) {
  MachineState& m = loop.m;
  Registers r{m.position, m.dataPointer, m.haltCount, loop.cap - loop.steps};
  TapeView tape = ViewTape(m);
  DecodedProgram& decoded = loop.decoded;
  CodeTier* const tier = decoded.tier.get();
  Block* b = FindBlock(decoded, WrapPosition(m.position, loop.program.codeLength),
                       m.direction, m.previousNibble);
  BlocksStop stop = BlocksStop::kNone;
  for (;;) {
    // A block with a chain, or counting runs for one, is never clear to
    // run, so that the common case pays no test for chains.
    bool ranChain = false;
    if (!ClearToRun(tape, r, *b)) {
      if (b->chain != nullptr && ChainClear(tape, r, *b->chain) && !DueForTier(tier, *b)) {
        const ChainExit exit =
            RunChainOfBlocks(loop, *b->chain, tape, r.dataPointer, r.stepsLeft, r.haltCount);
        b = exit.block;
        r.dataPointer = exit.dataPointer;
        r.stepsLeft = exit.stepsLeft;
        r.haltCount = exit.haltCount;
        ranChain = true;
      } else {
        stop = Obstacle(loop, tape, r, *b);
        if (stop != BlocksStop::kNone) {
          r.direction = b->direction;
          r.previousNibble = b->previous;
          break;
        }
        // A chain whose test keeps failing (its cells not all held yet,
        // say) goes, as one that ends early does.
        if (b->chain != nullptr) {
          ++b->chain->runs;
          ++b->chain->failedTests;
          CountShortRun(decoded, *b->chain);
        }
        CountRun(decoded, *b);
      }
    }
    if (ranChain) {
      // The chain has run up to the end of `b`.
    } else if (tier != nullptr && WantsNative(*tier, decoded, *b)) {
      const NativeExit left = RunNative(loop, b, tape, r);
      r = left.registers;
      tape.low = left.tapeLow;
      tape.high = left.tapeHigh;
      b = left.block;
      // The code leaves at a block's start, or after its cell operations,
      // the output handed over first if it reached the limit.
      if (!left.afterBody) continue;
      if (loop.out.cursor >= loop.out.limit) HandOverOutput(loop.out, loop.console);
    } else {
      RunBody(loop, r, tape, *b);
    }
    Block* const next = FinishBlock(loop, r, tape, *b, stop);
    if (next == nullptr) break;
    b = next;
  }
  m.position = r.position;
  m.dataPointer = r.dataPointer;
  m.haltCount = r.haltCount;
  m.direction = r.direction;
  m.previousNibble = r.previousNibble;
  m.skipDepth = r.skipDepth;
  loop.steps = loop.cap - r.stepsLeft;
  loop.block = b;
  HandOverOutput(loop.out, loop.console);
  return stop;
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

// A skip under way that the skip plan can take: no halt mark counted, a
// direction and a previous nibble as the run makes them.
bool SkipCanStart(const MachineState& m) {
  return m.skipDepth != 0 && m.haltCount == 0 && (m.direction == 0 || m.direction == 1) &&
         m.previousNibble >= 0 && m.previousNibble <= 15;
}

// Takes the skip under way in `m` as far as the cap and the breakpoints let
// it, in one go. False when it moved nothing.
bool MoveThroughSkip(BlockLoop& loop, RunResult& result) {
  MachineState& m = loop.m;
  const SkipStart start{WrapPosition(m.position, loop.program.codeLength), m.direction,
                        m.previousNibble, m.skipDepth};
  const SkipCourse course = PlanSkip(loop.program, loop.decoded.breakpoints, start);
  const uint64_t capLeft = loop.cap == UINT64_MAX ? kNever : loop.cap - result.steps;
  const uint64_t steps = std::min({course.length, course.beforeBreakpoint, capLeft});
  // A skip that never ends and that nothing stops runs as the plain loop
  // runs it: for ever.
  if (steps == 0 || steps == kNever) return false;
  const SkipPlace place = SkipAfter(loop.program, start, steps);
  m.position = place.position + DirectionStep(m.direction);
  m.previousNibble = place.nibble;
  m.skipDepth = place.depth;
  result.steps += steps;
  return true;
}

void RunLoop(BlockLoop& loop, RunResult& result) {
  for (;;) {
    result.steps = loop.steps;
    // Once a skip has been planned and could not move, the reference steps
    // take it; the call's first step is always one of them, since no
    // breakpoint stops it.
    bool planSkip = true;
    while (!BlocksCanStart(loop.m)) {
      if (planSkip && result.steps != 0 && SkipCanStart(loop.m)) {
        planSkip = MoveThroughSkip(loop, result);
        continue;
      }
      if (!ReferenceStep(loop, result)) return;
    }
    if (result.steps == loop.cap) return;
    loop.steps = result.steps;
    const BlocksStop stop = RunBlocks(loop);
    result.steps = loop.steps;
    result.deepestLoopStack = std::max(result.deepestLoopStack, loop.deepestStack);
    switch (stop) {
      case BlocksStop::kHalted:
        result.halted = true;
        return;
      case BlocksStop::kStepLimit:
        while (ReferenceStep(loop, result)) {
        }
        return;
      case BlocksStop::kBreakpoint:
        result.atBreakpoint = true;
        return;
      case BlocksStop::kTapeGrowth:
        // The reference steps grow the storage exactly where the run needs it.
        for (uint32_t i = 0; i < loop.block->steps; ++i) {
          if (!ReferenceStep(loop, result)) return;
        }
        break;
      case BlocksStop::kSkip:
      case BlocksStop::kNone:
        break;
    }
    loop.steps = result.steps;
  }
}

// The blocks decode the nibbles 0 .. 15 that a loader makes; a program
// built another way runs on the reference loop alone.
bool HoldsOnlyNibbles(const ProgramCode& program) {
  return std::all_of(program.code.begin(), program.code.end(),
                     [](Nibble n) { return n <= 15; });
}

// The cache's blocks when they were made for this program, these
// breakpoints and chain setting; otherwise it starts afresh.
DecodedProgram& CachedProgram(EngineCache& cache, const ProgramCode& program,
                              std::vector<bool> breakpoints) {
  if (!cache.decoded || cache.decoded->program != &program ||
      cache.decoded->breakpoints != breakpoints ||
      cache.decoded->chainAfterRuns != cache.chainAfterRuns) {
    cache.decoded.reset(new DecodedProgram);
    cache.decoded->program = &program;
    cache.decoded->breakpoints = std::move(breakpoints);
    cache.decoded->chainAfterRuns = cache.chainAfterRuns;
    cache.decoded->onlyNibbles = program.loadedNibbles || HoldsOnlyNibbles(program);
    if (cache.makeTier != nullptr) cache.decoded->tier = cache.makeTier();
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
  result.deepestLoopStack = m.loopStack.size();
  if (program.codeLength == 0) {
    result.halted = true;
    return result;
  }
  EngineCache ownCache;
  DecodedProgram& decoded =
      CachedProgram(cache != nullptr ? *cache : ownCache, program,
                    BreakpointMarks(limits.breakpoints, program.codeLength));
  if (!decoded.onlyNibbles) return RunPlain(m, program, console, limits);
  EngineOutput out;
  // Not zeroed: only bytes written are ever read.
  out.buffer.reset(new uint8_t[kOutputBuffer + kOutputSlack]);
  out.cursor = out.buffer.get();
  out.limit = out.buffer.get() + kOutputBuffer;
  const AttachedOutput attached(console, out.buffer.get());
  BlockLoop loop{m,       program,
                 console, decoded,
                 out,     limits.maxSteps == 0 ? UINT64_MAX : limits.maxSteps,
                 0,       result.deepestLoopStack,
                 nullptr, {}};
  try {
    RunLoop(loop, result);
  } catch (...) {
    // What the program wrote before the failure still goes out.
    HandOverOutput(out, console);
    throw;
  }
  return result;
}

}  // namespace hexdelta
