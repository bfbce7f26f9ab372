// Loops run as arithmetic (loop_fold.h) in compiled code: the shapes and
// cases whose machine code is short and can never leave a pass half done.
// Whatever else comes up goes to the block loop's own fold, which then
// takes the loop from its test exactly as it would have taken it there.
#ifndef HEXDELTA_NATIVE_X86_FOLD_H_
#define HEXDELTA_NATIVE_X86_FOLD_H_

#include <asmjit/x86.h>

#include <cstdint>

#include "core/loop_fold.h"

namespace hexdelta {

// The loop stack has held `pushed` entries more than it holds now.
void DeepestAtLeast(asmjit::x86::Assembler& a, int32_t pushed);

// The cell `offset` cells from the data pointer becomes
// multiplier * cell + addend.
void EmitCellMap(asmjit::x86::Assembler& a, int32_t offset, uint8_t multiplier,
                 uint8_t addend);

// The cells from the data pointer that a guard has found held, on the way
// the code being emitted takes: the held part of the tape only grows while
// the code runs, so they stay held until the data pointer moves.
struct HeldCells {
  bool known = false;
  int64_t low = 0;
  int64_t high = 0;

  bool Holds(int64_t offset) const { return known && offset >= low && offset <= high; }
};

// Whether EmitFold has code for the fold.
bool FoldRunsNative(const LoopFold& fold);

// The fold's loop run from its test, its cell not 0, to its end, where the
// code goes on: the cell at the data pointer is then 0. It jumps to `slow`
// instead wherever the block loop's fold must go on, at the loop's test:
// the cap or the held tape may stop the loop before its end.
void EmitFold(asmjit::x86::Assembler& a, const LoopFold& fold, const HeldCells& held,
              const asmjit::Label& slow);

}  // namespace hexdelta

#endif  // HEXDELTA_NATIVE_X86_FOLD_H_
