// A tier that runs hot blocks as machine code. The block loop counts the
// runs of each block and hands a block that has run often enough to the
// tier, which may compile it and the blocks after it; from then on the
// loop enters that code instead of running the block itself. The tier is
// made above the core, which knows it only through this interface.
//
// Compiled code runs blocks exactly as the block loop runs them, and
// leaves to the loop wherever it would do anything else: at the start of a
// block it has not compiled or whose guard (steps left, tape held) fails,
// or after a block's cell operations, for the loop to finish the block.
#ifndef HEXDELTA_CORE_CODE_TIER_H_
#define HEXDELTA_CORE_CODE_TIER_H_

#include <atomic>
#include <cstdint>
#include <exception>

#include "core/machine.h"

namespace hexdelta {

struct Block;
struct DecodedProgram;
struct NativeFrame;

// What compiled code reads and leaves; it keeps the first five and the
// output cursor in registers while it runs. The loop stack's top entries lie at
// `stack[0 .. stackSize - 1]`, with room for `stackRoom` in all.
struct NativeFrame {
  Cell* cells;  // address 0
  int64_t dataPointer;
  uint64_t stepsLeft;
  int64_t tapeLow;   // lowest held address
  int64_t tapeHigh;  // one past the highest
  int64_t* stack;
  uint64_t stackSize;
  uint64_t stackRoom;
  uint64_t deepestStack;
  // The engine's output buffer, and what a terminating signal is told of
  // it (as PublishAttached says): past outputLimit the loop hands it over.
  uint8_t* cursor;
  const uint8_t* outputStart;
  const uint8_t* outputLimit;
  std::atomic<uint64_t>* unsent;
  uint64_t consoleBytes;  // the console's own unsent bytes, constant meanwhile
  // What the block loop does at the opening bracket that ends the block,
  // its cell not 0, before it pushes or skips: fold the loop, if it folds.
  // False when that cannot be done from compiled code; the code then
  // leaves after the block's cell operations.
  bool (*fold)(NativeFrame* frame, Block* block);
  // The pop that ends the block, to an entry other than the one its code
  // was made for: sets block, position and haltCount for the block after
  // it, and returns that block's body, or null when it has none (the code
  // leaves at its start). When that block has not been made yet, only the
  // block loop makes it: block stays null, and the code leaves before the
  // pop.
  const void* (*popElsewhere)(NativeFrame* frame, Block* block);
  // The "," that ends the block, when readHeld has not taken its line:
  // the output handed over, then the line read into the cell at the data
  // pointer (cursor and consoleBytes follow). False when the read failed:
  // `failure` holds what it threw, for the block loop to throw on, and the
  // code leaves at once.
  bool (*read)(NativeFrame* frame, Block* block);
  // Tried first at that ",": the line read into `cell` when the input
  // holds it and no flush is due, changing nothing else (as
  // ReadHeldCellLine); false, nothing changed, otherwise. Called with only
  // the registers a call may change saved around it.
  bool (*readHeld)(void* input, Cell* cell);
  void* input;  // what readHeld reads from
  // More room on the loop stack, for a push that finds none: stack and
  // stackRoom grow. False when the memory cannot be had; the code then
  // leaves before the push, for the block loop to make it.
  bool (*growStack)(NativeFrame* frame);
  void* blockLoop;  // the block loop's own, for `fold` and `growStack`
  int64_t position;  // set when the code leaves at a block's start
  Block* block;      // the block where it left
  int32_t haltCount;
  int32_t afterBody;  // 1: `block`'s cell operations have run, its end not
  std::exception_ptr failure{};
};

using NativeCode = void (*)(NativeFrame*);

struct CodeTier {
  CodeTier() = default;
  CodeTier(const CodeTier&) = delete;
  CodeTier& operator=(const CodeTier&) = delete;
  virtual ~CodeTier() = default;
  // Called once when `block` has run compileAfter times; sets
  // block.native, and that of the blocks compiled with it, when it can.
  virtual void Compile(DecodedProgram& decoded, Block& block) = 0;
  uint32_t compileAfter = 1;  // the tier sets 0 to stop compiling
  // What the tier has done, for the tools' statistics.
  uint64_t chainsCompiled = 0;
  uint64_t blocksCompiled = 0;
  uint64_t unitsCompiled = 0;  // block chains compiled as one unit
  uint64_t flushes = 0;
  double compileSeconds = 0;
};

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_CODE_TIER_H_
