// The program decoded into straight runs of instructions for the fast engine.
//
// Away from a pop, the instruction before each one is known: its neighbour
// against the direction of travel, or the "}", "{" or "@" that led to it.
// So from a known first position, direction and previous nibble a whole run
// of opcodes is fixed. A block is such a run: the changes of cells and the
// writes it makes, fused, then one instruction that decides where the run
// goes on (a bracket, ",", a halt mark that may end the run, a jump whose
// halt test keeps a count carried into the block, or the length limit).
// Blocks are made the first time the run reaches them, so only the
// executed part of a program is ever decoded.
#ifndef HEXDELTA_CORE_DECODED_PROGRAM_H_
#define HEXDELTA_CORE_DECODED_PROGRAM_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/block_chain.h"
#include "core/cell_op.h"
#include "core/code_tier.h"
#include "core/loop_fold.h"
#include "core/machine.h"
#include "core/skip.h"

namespace hexdelta {

enum class BlockEnd : uint8_t {
  kOpen,      // opening bracket: push, or skip the loop body
  kClose,     // closing bracket: pop and go on from the popped position
  kJump,      // "}" or "{" first in the block, keeping the halt count
  kRead,      // ","
  kHaltMark,  // "_" with nothing after it in the block that clears the count
  kContinue,  // the length limit: the run goes straight on
};

// Longest run in one block, so that a block's output always fits the
// engine's buffer slack.
inline constexpr uint32_t kMaxBlockSteps = 1024;

struct Block {
  // The fields the engine reads for every block come first, together.
  uint32_t steps = 0;  // instructions in the block, the last included
  // Runs of the block before its chain is planned (again); 0: not any
  // more. The chain from this block, once planned.
  uint32_t runsBeforeChain = 0;
  BlockChain* chain = nullptr;
  // The block's cell operations, beside the rest of it.
  std::vector<CellOp> ops;
  // Cell offsets the block reads or writes; touchLow > touchHigh: none.
  int32_t touchLow = 0;
  int32_t touchHigh = -1;
  int32_t endOffset = 0;  // data pointer offset at the last instruction
  BlockEnd end = BlockEnd::kContinue;
  bool atBreakpoint = false;  // the entry is a breakpoint; no other position is
  bool onlyAdds = true;       // every operation is a kAdd
  bool writes = false;        // some operation writes output
  // steps, or more than any run has when the entry is a breakpoint or the
  // block has a chain or counts its runs for one (SetGuard): one test
  // against the steps left finds them all.
  uint64_t guardSteps = 0;
  // The position the run hands to the next step when the block ends by the
  // straight path (unwrapped, as the run loop leaves it), and that block.
  int64_t nextPosition = 0;
  Block* next = nullptr;
  // kClose: the last popped position and where it led.
  int64_t poppedPosition = 0;
  int64_t afterPopPosition = 0;
  Block* afterPop = nullptr;
  bool poppedKeepsHaltCount = false;
  // That block only tests the cell at the data pointer again with the
  // bracket that was popped (a loop's way back to its test): no cell
  // operation, no move, and its push puts the popped position back.
  bool popLoopsBack = false;
  // kOpen on a zero cell: the skip's course, once planned, and where the
  // run goes on after it when it ends.
  bool skipPlanned = false;
  bool skipWhole = false;  // the skip ends, before any breakpoint
  SkipCourse skip{kNever, kNever};
  int64_t afterSkipPosition = 0;
  Block* afterSkip = nullptr;
  // kOpen on a cell not 0: the loop's fold, once planned, and whether it
  // is known to be kNone (a fold that gives up stays kNone).
  LoopFold* fold = nullptr;
  bool unfolded = false;

  int64_t entry = 0;         // position of the first instruction
  int32_t direction = 1;     // 0 or 1
  int32_t previous = 0;      // nibble executed before the first instruction
  int32_t endDirection = 1;  // direction at the last instruction and after
  int64_t endPosition = 0;   // position of the last instruction
  int32_t endNibble = 0;     // its nibble: previousNibble after the block
  int32_t endPrevious = 0;   // nibble executed before it

  // The code tier's: the block's runs so far, and its compiled code.
  uint32_t runs = 0;
  NativeCode native = nullptr;
  const void* nativeBody = nullptr;  // where other compiled code jumps in

  uint8_t chainPlans = 0;  // plans of its chain so far
};

struct DecodedProgram {
  const ProgramCode* program = nullptr;
  std::deque<Block> blocks;
  std::unordered_map<uint64_t, Block*> index;
  std::deque<LoopFold> folds;
  std::deque<BlockChain> chains;
  uint32_t chainAfterRuns = 0;  // EngineCache::chainAfterRuns
  // Once the tier compiles, no block has a chain or plans one: compiled
  // code keeps the guard a block had when it was compiled.
  bool chainsLeftToTier = false;
  std::vector<bool> breakpoints;  // BreakpointMarks; blocks end before them
  bool onlyNibbles = true;        // every value of the code is 0 .. 15
  std::unique_ptr<CodeTier> tier;  // null: no block is compiled
};

// The block that starts at the wrapped position `entry` going in
// `direction` (0 or 1) after the nibble `previous` (0 .. 15); made on first
// use.
Block* FindBlock(DecodedProgram& decoded, int64_t entry, int32_t direction,
                 int32_t previous);
// The same block when it has been made already, else null; never
// allocates.
Block* MadeBlock(const DecodedProgram& decoded, int64_t entry, int32_t direction,
                 int32_t previous);

// Runs of a block before its chain is planned; 0: never.
inline uint32_t RunsBeforeChain(const DecodedProgram& decoded) {
  return decoded.chainsLeftToTier ? 0 : decoded.chainAfterRuns;
}

inline void SetGuard(Block& b) {
  b.guardSteps = b.atBreakpoint || b.chain != nullptr || b.runsBeforeChain != 0
                     ? UINT64_MAX
                     : b.steps;
}

// The block the straight path leads to from `b`, found once.
[[gnu::always_inline]] inline Block* NextBlock(DecodedProgram& decoded, Block& b) {
  if (b.next == nullptr) {
    b.next = FindBlock(decoded, WrapPosition(b.nextPosition, decoded.program->codeLength),
                       b.endDirection, b.endNibble);
  }
  return b.next;
}

// The skip that the block's opening bracket starts on a zero cell.
SkipStart SkipAfterBracket(const ProgramCode& program, const Block& block);
// Plans that skip and finds the block after it.
void PlanBlockSkip(DecodedProgram& decoded, Block& block);

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_DECODED_PROGRAM_H_
