#include "native/x86_fold.h"

#include <cstdint>

#include "native/x86_registers.h"

namespace hexdelta {
namespace {

namespace x86 = asmjit::x86;
using asmjit::Imm;
using asmjit::Label;

// Passes of a scan taken in compiled code; a longer scan is the block
// loop's, whose search takes many cells at a time.
constexpr uint64_t kMostScanPasses = 64;

// An in-place loop whose passes only add, its counter by a fixed step.
bool OnlyAdds(const LoopFold& fold) {
  return fold.shape == FoldShape::kInPlace && fold.testAdds && fold.onlyAdds;
}

// Such a loop with an odd step ends from any value, in at most 255 passes.
bool AlwaysEnds(const LoopFold& fold) {
  return OnlyAdds(fold) && fold.testStep.shift == 0;
}

// The steps a nested pass whose inner loops always end may take at most;
// 0 when its inner loops are not all such loops, or their steps too many
// for the code's immediates.
uint64_t MostPassSteps(const LoopFold& fold) {
  uint64_t most = fold.passSteps;
  for (const PassOp& op : fold.passOps) {
    if (op.inner == nullptr) continue;
    if (!AlwaysEnds(*op.inner) || op.inner->passSteps >= (uint64_t{1} << 31)) return 0;
    most += 255 * op.inner->passSteps;
    if (most >= (uint64_t{1} << 62)) return 0;
  }
  return most;
}

// Leaves for `slow` unless the tape holds the cells from `low` to `high`
// (from the data pointer).
void NeedHeld(x86::Assembler& a, int32_t low, int32_t high, const HeldCells& held,
              const Label& slow) {
  if (!held.Holds(low)) {
    a.lea(x86::rax, x86::ptr(kDataPointer, low));
    a.cmp(x86::rax, kTapeLow);
    a.jl(slow);
  }
  if (!held.Holds(high)) {
    a.lea(x86::rax, x86::ptr(kDataPointer, high));
    a.cmp(x86::rax, kTapeHigh);
    a.jge(slow);
  }
}

// ecx: the passes an adding loop takes to its end, its tested cell in eax
// (not 0, a multiple of the step's power of two).
void PassesToEnd(x86::Assembler& a, CounterStep step) {
  if (step.shift == 0 && step.inverse == 255) {
    a.mov(x86::ecx, x86::eax);  // a counter going down by one: its value
    return;
  }
  // passes = ((256 - cell) >> shift) * inverse, modulo 256 >> shift.
  a.mov(x86::ecx, Imm(256));
  a.sub(x86::ecx, x86::eax);
  if (step.shift != 0) a.shr(x86::ecx, Imm(step.shift));
  a.imul(x86::ecx, x86::ecx, Imm(step.inverse));
  a.and_(x86::ecx, Imm((256U >> step.shift) - 1));
}

// ecx passes of an adding loop tested `at` cells from the data pointer:
// the tested cell ends at 0.
void AddPasses(x86::Assembler& a, const LoopFold& fold, int32_t at) {
  for (const CellMap& map : fold.maps) {
    const x86::Mem cell = CellAt(at + map.offset);
    if (map.offset == 0) {
      a.mov(cell, Imm(0));
    } else if (map.addend == 1) {
      a.add(cell, x86::cl);
    } else if (map.addend == 255) {
      a.sub(cell, x86::cl);
    } else if (map.addend != 0) {
      a.imul(x86::eax, x86::ecx, Imm(map.addend));
      a.add(cell, x86::al);
    }
  }
}

// All the passes at once, when they end the loop under the cap and the
// tape holds its cells.
void EmitInPlace(x86::Assembler& a, const LoopFold& fold, const HeldCells& held,
                 const Label& slow) {
  const CounterStep step = fold.testStep;
  a.movzx(x86::eax, CellAt(0));
  if (step.shift != 0) {
    // The counter never reaches 0 from here.
    a.test(x86::eax, Imm((1U << step.shift) - 1));
    a.jnz(slow);
  }
  PassesToEnd(a, step);
  a.imul(x86::rdx, x86::rcx, Imm(static_cast<int64_t>(fold.passSteps)));
  a.cmp(x86::rdx, kStepsLeft);
  a.ja(slow);
  NeedHeld(a, fold.touchLow, fold.touchHigh, held, slow);
  AddPasses(a, fold, 0);
  a.sub(kStepsLeft, x86::rdx);
  // Each pass ran with its bracket pushed.
  DeepestAtLeast(a, 1);
}

// Pass after pass, each whole: one starts only while the steps left cover
// the most it may take, so that it never has to be undone. Every inner
// loop ends, so the pass does too.
void EmitNested(x86::Assembler& a, const LoopFold& fold, const HeldCells& held,
                const Label& slow) {
  NeedHeld(a, fold.reachLow, fold.reachHigh, held, slow);
  // The loop's cell is not 0: at least one pass runs, here or in the
  // block loop's fold, or the block loop pushes the bracket itself.
  DeepestAtLeast(a, 1);
  const Label pass = a.newLabel();
  a.bind(pass);
  a.mov(x86::rax, Imm(MostPassSteps(fold)));
  a.cmp(kStepsLeft, x86::rax);
  a.jb(slow);
  a.sub(kStepsLeft, Imm(static_cast<int64_t>(fold.passSteps)));
  for (const PassOp& op : fold.passOps) {
    if (op.inner == nullptr) {
      EmitCellMap(a, op.offset, op.multiplier, op.addend);
      continue;
    }
    const Label skip = a.newLabel();
    a.movzx(x86::eax, CellAt(op.offset));
    a.test(x86::eax, x86::eax);
    a.jz(skip);
    PassesToEnd(a, op.inner->testStep);
    AddPasses(a, *op.inner, op.offset);
    a.imul(x86::rdx, x86::rcx, Imm(static_cast<int64_t>(op.inner->passSteps)));
    a.sub(kStepsLeft, x86::rdx);
    // The inner loop ran with both brackets pushed.
    DeepestAtLeast(a, 2);
    a.bind(skip);
  }
  a.cmp(CellAt(0), Imm(0));
  a.jne(pass);
}

// The first zero cell at the stride, while it is near, under the cap and
// on the held tape.
void EmitScan(x86::Assembler& a, const LoopFold& fold, const Label& slow) {
  a.mov(x86::rax, Imm(kMostScanPasses * fold.passSteps));
  a.cmp(kStepsLeft, x86::rax);
  a.jb(slow);
  const Label pass = a.newLabel();
  const Label found = a.newLabel();
  a.mov(x86::rax, kDataPointer);
  a.mov(x86::ecx, Imm(kMostScanPasses));
  a.mov(x86::rdx, kStepsLeft);
  a.bind(pass);
  a.sub(x86::rdx, Imm(static_cast<int64_t>(fold.passSteps)));
  a.add(x86::rax, Imm(fold.stride));
  a.cmp(x86::rax, kTapeLow);
  a.jl(slow);
  a.cmp(x86::rax, kTapeHigh);
  a.jge(slow);
  a.cmp(x86::byte_ptr(kCells, x86::rax), Imm(0));
  a.je(found);
  a.dec(x86::ecx);
  a.jnz(pass);
  a.jmp(slow);
  a.bind(found);
  a.mov(kDataPointer, x86::rax);
  a.mov(kStepsLeft, x86::rdx);
  DeepestAtLeast(a, 1);
}

}  // namespace

void DeepestAtLeast(x86::Assembler& a, int32_t pushed) {
  a.lea(x86::rax, x86::ptr(kStackSize, pushed));
  a.cmp(kDeepest, x86::rax);
  a.cmovb(kDeepest, x86::rax);
}

void EmitCellMap(x86::Assembler& a, int32_t offset, uint8_t multiplier, uint8_t addend) {
  if (multiplier == 1) {
    if (addend != 0) a.add(CellAt(offset), Imm(static_cast<int8_t>(addend)));
    return;
  }
  if (multiplier == 0) {
    a.mov(CellAt(offset), Imm(static_cast<int8_t>(addend)));
    return;
  }
  a.movzx(x86::eax, CellAt(offset));
  a.imul(x86::eax, x86::eax, Imm(multiplier));
  a.add(x86::eax, Imm(addend));
  a.mov(CellAt(offset), x86::al);
}

bool FoldRunsNative(const LoopFold& fold) {
  if (fold.passSteps >= (uint64_t{1} << 31)) return false;
  switch (fold.shape) {
    case FoldShape::kInPlace:
      return OnlyAdds(fold);
    case FoldShape::kNested:
      return MostPassSteps(fold) != 0;
    case FoldShape::kScan:
      return fold.stride > INT32_MIN && fold.stride < INT32_MAX;
    case FoldShape::kNone:
      break;
  }
  return false;
}

void EmitFold(x86::Assembler& a, const LoopFold& fold, const HeldCells& held,
              const Label& slow) {
  switch (fold.shape) {
    case FoldShape::kInPlace:
      EmitInPlace(a, fold, held, slow);
      break;
    case FoldShape::kNested:
      EmitNested(a, fold, held, slow);
      break;
    case FoldShape::kScan:
      EmitScan(a, fold, slow);
      break;
    case FoldShape::kNone:
      a.jmp(slow);
      break;
  }
}

}  // namespace hexdelta
