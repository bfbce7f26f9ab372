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

#include <cstdint>

#include "core/machine.h"

namespace hexdelta {

struct Block;
struct DecodedProgram;

// What compiled code reads and leaves; it keeps the first five in
// registers while it runs. The loop stack's top entries lie at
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
  int64_t position;  // set when the code leaves at a block's start
  Block* block;      // the block where it left
  int32_t haltCount;
  int32_t afterBody;  // 1: `block`'s cell operations have run, its end not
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
  uint32_t compileAfter = 1;
  // What the tier has done, for the tools' statistics.
  uint64_t chainsCompiled = 0;
  uint64_t blocksCompiled = 0;
  uint64_t flushes = 0;
  double compileSeconds = 0;
};

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_CODE_TIER_H_
