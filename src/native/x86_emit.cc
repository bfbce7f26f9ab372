#include "native/x86_emit.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/cell_text.h"
#include "core/code_tier.h"
#include "core/loop_fold.h"
#include "native/x86_fold.h"
#include "native/x86_registers.h"

namespace hexdelta {
namespace {

namespace x86 = asmjit::x86;
using asmjit::Imm;
using asmjit::Label;

// The position the block loop holds when it stands at `b`'s start: the
// wrapped place of the instruction before, plus one step.
int64_t PositionBefore(const Block& b, int64_t codeLength) {
  if (b.direction != 0) return b.entry == 0 ? codeLength : b.entry;
  return b.entry == codeLength - 1 ? -1 : b.entry;
}

struct ChainEmitter {
  x86::Assembler& a;
  const std::vector<Block*>& chain;
  // Each block's chain compiled as a unit, or null.
  const std::vector<const BlockChain*>& units;
  BodySlots& bodies;
  int64_t codeLength;
  ChainLabels labels;
  Label enter;
  Label leave;
  // Exits, made on first use: at a block's start, and after its body.
  std::unordered_map<const Block*, Label> startExits;
  std::unordered_map<const Block*, Label> bodyExits;

  // Past each block's guard, and after its cell operations, before its end.
  std::vector<Label> guarded;
  std::vector<Label> afterOps;
  HeldCells held;

  int ChainIndexOf(const Block* b) const {
    for (size_t i = 0; i < chain.size(); ++i) {
      if (chain[i] == b) return static_cast<int>(i);
    }
    return -1;
  }

  Label Exit(std::unordered_map<const Block*, Label>& exits, const Block* b) {
    const auto found = exits.find(b);
    if (found != exits.end()) return found->second;
    const Label label = a.newLabel();
    exits.emplace(b, label);
    return label;
  }
  Label StartExit(const Block* b) { return Exit(startExits, b); }
  Label BodyExit(const Block* b) { return Exit(bodyExits, b); }

  // Goes on at the start of `to`: in this chain, in an earlier one, or
  // back in the block loop.
  void GoTo(const Block* to) {
    const int inChain = ChainIndexOf(to);
    if (inChain >= 0 && units[static_cast<size_t>(inChain)] != nullptr) {
      a.jmp(labels.bodies[static_cast<size_t>(inChain)]);  // the unit, with its own guard
      return;
    }
    if (inChain >= 0) {
      if (!GuardOnTheWay(*to)) {
        a.jmp(labels.bodies[static_cast<size_t>(inChain)]);
        return;
      }
      a.jmp(guarded[static_cast<size_t>(inChain)]);
      return;
    }
    const uint64_t* const slot = bodies.SlotOf(to);
    if (*slot != 0) {
      a.mov(x86::rax, Imm(*slot));
      a.jmp(x86::rax);
      return;
    }
    a.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(slot)));
    a.mov(x86::rax, x86::qword_ptr(x86::rax));
    a.test(x86::rax, x86::rax);
    a.jz(StartExit(to));
    a.jmp(x86::rax);
  }

  void Prologue() {
    // rax: the body to run; rdi: the frame.
    a.bind(enter);
    for (const x86::Gp& r :
         {x86::rbx, x86::rbp, x86::r12, x86::r13, x86::r14, x86::r15}) {
      a.push(r);
    }
    a.mov(kFrame, x86::rdi);
    a.mov(kCells, FrameField(offsetof(NativeFrame, cells), 8));
    a.mov(kDataPointer, FrameField(offsetof(NativeFrame, dataPointer), 8));
    a.mov(kStepsLeft, FrameField(offsetof(NativeFrame, stepsLeft), 8));
    a.mov(kTapeLow, FrameField(offsetof(NativeFrame, tapeLow), 8));
    a.mov(kTapeHigh, FrameField(offsetof(NativeFrame, tapeHigh), 8));
    a.mov(kHaltCount, FrameField(offsetof(NativeFrame, haltCount), 4));
    a.mov(kStack, FrameField(offsetof(NativeFrame, stack), 8));
    a.mov(kStackSize, FrameField(offsetof(NativeFrame, stackSize), 8));
    a.mov(kStackRoom, FrameField(offsetof(NativeFrame, stackRoom), 8));
    a.mov(kDeepest, FrameField(offsetof(NativeFrame, deepestStack), 8));
    a.mov(kCursor, FrameField(offsetof(NativeFrame, cursor), 8));
    a.jmp(x86::rax);
  }

  void Epilogue() {
    a.bind(leave);
    a.mov(FrameField(offsetof(NativeFrame, dataPointer), 8), kDataPointer);
    a.mov(FrameField(offsetof(NativeFrame, stepsLeft), 8), kStepsLeft);
    a.mov(FrameField(offsetof(NativeFrame, haltCount), 4), kHaltCount);
    a.mov(FrameField(offsetof(NativeFrame, stackSize), 8), kStackSize);
    a.mov(FrameField(offsetof(NativeFrame, deepestStack), 8), kDeepest);
    a.mov(FrameField(offsetof(NativeFrame, cursor), 8), kCursor);
    for (const x86::Gp& r :
         {x86::r15, x86::r14, x86::r13, x86::r12, x86::rbp, x86::rbx}) {
      a.pop(r);
    }
    a.ret();
  }

  void LeaveAt(const Block* b, bool afterBody) {
    if (!afterBody) {
      a.mov(x86::rax, Imm(PositionBefore(*b, codeLength)));
      a.mov(FrameField(offsetof(NativeFrame, position), 8), x86::rax);
    }
    a.mov(x86::rax, Imm(reinterpret_cast<uint64_t>(b)));
    a.mov(FrameField(offsetof(NativeFrame, block), 8), x86::rax);
    a.mov(FrameField(offsetof(NativeFrame, afterBody), 4), Imm(afterBody ? 1 : 0));
    a.jmp(leave);
  }

  void Exits() {
    for (const auto& [b, label] : startExits) {
      a.bind(label);
      LeaveAt(b, false);
    }
    for (const auto& [b, label] : bodyExits) {
      a.bind(label);
      LeaveAt(b, true);
    }
  }

  // The block loop's own test before a block: the steps it takes are
  // left, and the tape holds every cell it touches.
  void Guard(const Block& b) {
    const Label exit = StartExit(&b);
    a.cmp(kStepsLeft, Imm(static_cast<int64_t>(b.guardSteps)));
    a.jb(exit);
    if (b.touchLow > b.touchHigh) return;
    const x86::Gp low = Touched(b.touchLow);
    a.cmp(low, kTapeLow);
    a.jl(exit);
    a.cmp(b.touchHigh == b.touchLow ? low : Touched(b.touchHigh), kTapeHigh);
    a.jge(exit);
  }

  // `to`'s guard, on the way to it, without the tests of cells a guard
  // before has found held; false when that would leave out no test, and
  // `to`'s own guard is to run.
  bool GuardOnTheWay(const Block& to) {
    if (to.touchLow > to.touchHigh) return false;
    if (!held.Holds(to.touchLow) && !held.Holds(to.touchHigh)) return false;
    a.cmp(kStepsLeft, Imm(static_cast<int64_t>(to.guardSteps)));
    a.jb(StartExit(&to));
    TapeTestsOnTheWay(to);
    return true;
  }

  // The tape tests of `to`'s guard for the cells not found held.
  void TapeTestsOnTheWay(const Block& to) {
    if (to.touchLow > to.touchHigh) return;
    const Label exit = StartExit(&to);
    if (!held.Holds(to.touchLow)) {
      a.cmp(Touched(to.touchLow), kTapeLow);
      a.jl(exit);
    }
    if (!held.Holds(to.touchHigh)) {
      a.cmp(Touched(to.touchHigh), kTapeHigh);
      a.jge(exit);
    }
  }

  // The address `offset` cells from the data pointer, in rax unless it is
  // the data pointer itself.
  x86::Gp Touched(int32_t offset) {
    if (offset == 0) return kDataPointer;
    a.lea(x86::rax, x86::ptr(kDataPointer, offset));
    return x86::rax;
  }

  void CellOps(const CellOp* begin, const CellOp* end, const uint8_t* bytes) {
    for (const CellOp* at = begin; at != end; ++at) {
      const CellOp& op = *at;
      switch (op.kind) {
        case CellOpKind::kAdd:
          a.add(CellAt(op.offset), Imm(static_cast<int8_t>(op.addend)));
          break;
        case CellOpKind::kChange:
          EmitCellMap(a, op.offset, op.multiplier, op.addend);
          break;
        case CellOpKind::kAddSpan:
          AddSpan(op);
          break;
        case CellOpKind::kWriteNumber:
        case CellOpKind::kWriteChar:
          WriteText(op.kind, op.offset);
          break;
        case CellOpKind::kWriteRepeat:
          WriteRepeat(op);
          break;
        case CellOpKind::kWriteBytes:  // a chain's; blocks never hold one
          WriteBytes(bytes + op.offset, op.units);
          break;
      }
    }
  }

  static uint64_t TableOf(CellOpKind write) {
    const CellText* table =
        write == CellOpKind::kWriteNumber ? kNumberTexts.data() : kCharTexts.data();
    return reinterpret_cast<uint64_t>(table);
  }

  // rax: the index of the cell's text in a table of CellText.
  void TextIndex(int32_t offset) {
    static_assert(sizeof(CellText) == 5);
    a.movzx(x86::eax, CellAt(offset));
    a.lea(x86::rax, x86::ptr(x86::rax, x86::rax, 2));
  }

  // Four bytes of the text go out, and the cursor moves by its size.
  void WriteText(CellOpKind write, int32_t offset) {
    TextIndex(offset);
    a.mov(x86::rcx, Imm(TableOf(write)));
    a.mov(x86::edx, x86::dword_ptr(x86::rcx, x86::rax));
    a.mov(x86::dword_ptr(kCursor), x86::edx);
    a.movzx(x86::edx, x86::byte_ptr(x86::rcx, x86::rax, 0, 4));
    a.add(kCursor, x86::rdx);
  }

  // The unit's bytes in rdx and its size in rcx, then eight bytes a unit,
  // as the block loop writes them.
  void WriteRepeat(const CellOp& op) {
    a.push(kTapeHigh);
    a.push(kTapeLow);
    TextIndex(op.offset);
    a.mov(kTapeLow, Imm(TableOf(op.unitFirst)));
    a.mov(x86::edx, x86::dword_ptr(kTapeLow, x86::rax));
    a.movzx(x86::ecx, x86::byte_ptr(kTapeLow, x86::rax, 0, 4));
    if (op.unitSecond != CellOpKind::kAdd) {
      a.mov(kTapeLow, Imm(TableOf(op.unitSecond)));
      a.mov(kTapeHigh.r32(), x86::dword_ptr(kTapeLow, x86::rax));
      a.shl(x86::ecx, Imm(3));
      a.shl(kTapeHigh, x86::cl);
      a.or_(x86::rdx, kTapeHigh);
      a.shr(x86::ecx, Imm(3));
      a.movzx(kTapeHigh.r32(), x86::byte_ptr(kTapeLow, x86::rax, 0, 4));
      a.add(x86::ecx, kTapeHigh.r32());
    }
    const Label again = a.newLabel();
    a.mov(x86::eax, Imm(op.units));
    a.bind(again);
    a.mov(x86::qword_ptr(kCursor), x86::rdx);
    a.add(kCursor, x86::rcx);
    a.dec(x86::eax);
    a.jnz(again);
    a.pop(kTapeLow);
    a.pop(kTapeHigh);
  }

  // The bytes as immediates, eight at a time.
  void WriteBytes(const uint8_t* bytes, uint32_t size) {
    uint32_t done = 0;
    for (const uint32_t width : {8U, 4U, 2U, 1U}) {
      for (; size - done >= width; done += width) {
        uint64_t value = 0;
        for (uint32_t k = 0; k < width; ++k)
          value |= uint64_t{bytes[done + k]} << (8 * k);
        const x86::Mem at = x86::ptr(kCursor, static_cast<int32_t>(done), width);
        if (width == 8) {
          a.mov(x86::rax, Imm(value));
          a.mov(at, x86::rax);
        } else {
          a.mov(at, Imm(value));
        }
      }
    }
    if (size != 0) a.add(kCursor, Imm(size));
  }

  // What a terminating signal sends: the output of whole blocks only.
  void Publish() {
    a.mov(x86::rax, kCursor);
    a.sub(x86::rax, FrameField(offsetof(NativeFrame, outputStart), 8));
    a.shl(x86::rax, Imm(32));
    a.or_(x86::rax, FrameField(offsetof(NativeFrame, consoleBytes), 8));
    a.mov(x86::rcx, FrameField(offsetof(NativeFrame, unsent), 8));
    a.mov(x86::qword_ptr(x86::rcx), x86::rax);
  }

  void AddSpan(const CellOp& op) {
    const Imm addend(static_cast<int8_t>(op.addend));
    if (op.units <= 16) {
      for (int32_t k = 0; k < op.units; ++k) a.add(CellAt(op.offset + k), addend);
      return;
    }
    const Label again = a.newLabel();
    a.lea(x86::rax, CellAt(op.offset));
    a.mov(x86::ecx, Imm(op.units));
    a.bind(again);
    a.add(x86::byte_ptr(x86::rax), addend);
    a.inc(x86::rax);
    a.dec(x86::ecx);
    a.jnz(again);
  }

  void Push(const Block& b) {
    if (b.endPosition <= INT32_MAX) {
      a.mov(x86::qword_ptr(kStack, kStackSize, 3), Imm(b.endPosition));
    } else {
      a.mov(x86::rax, Imm(b.endPosition));
      a.mov(x86::qword_ptr(kStack, kStackSize, 3), x86::rax);
    }
    a.inc(kStackSize);
    a.cmp(kDeepest, kStackSize);
    a.cmovb(kDeepest, kStackSize);
  }

  // Calls the frame's function at `field` with the frame and `b`, the
  // registers in the frame, and takes them back after it; eax: what it
  // returned.
  void CallFrameFunction(size_t field, const Block& b) {
    a.mov(FrameField(offsetof(NativeFrame, dataPointer), 8), kDataPointer);
    a.mov(FrameField(offsetof(NativeFrame, stepsLeft), 8), kStepsLeft);
    a.mov(FrameField(offsetof(NativeFrame, stackSize), 8), kStackSize);
    a.mov(FrameField(offsetof(NativeFrame, deepestStack), 8), kDeepest);
    a.mov(FrameField(offsetof(NativeFrame, cursor), 8), kCursor);
    a.mov(FrameField(offsetof(NativeFrame, haltCount), 4), kHaltCount);
    a.mov(x86::rdi, kFrame);
    a.mov(x86::rsi, Imm(reinterpret_cast<uint64_t>(&b)));
    // Six pushes and the return address leave the stack 8 bytes off the
    // 16 a call needs.
    a.sub(x86::rsp, Imm(8));
    a.call(FrameField(field, 8));
    a.add(x86::rsp, Imm(8));
    a.mov(kDataPointer, FrameField(offsetof(NativeFrame, dataPointer), 8));
    a.mov(kStepsLeft, FrameField(offsetof(NativeFrame, stepsLeft), 8));
    a.mov(kTapeLow, FrameField(offsetof(NativeFrame, tapeLow), 8));
    a.mov(kTapeHigh, FrameField(offsetof(NativeFrame, tapeHigh), 8));
    a.mov(kStack, FrameField(offsetof(NativeFrame, stack), 8));
    a.mov(kStackSize, FrameField(offsetof(NativeFrame, stackSize), 8));
    a.mov(kStackRoom, FrameField(offsetof(NativeFrame, stackRoom), 8));
    a.mov(kDeepest, FrameField(offsetof(NativeFrame, deepestStack), 8));
    a.mov(kCursor, FrameField(offsetof(NativeFrame, cursor), 8));
    a.mov(kHaltCount, FrameField(offsetof(NativeFrame, haltCount), 4));
  }

  // `b.next` is known: the tier finds it before the chain is emitted.
  void Open(const Block& b) {
    const Label zero = a.newLabel();
    a.cmp(CellAt(0), Imm(0));
    a.je(zero);
    const bool plainLoop =
        b.unfolded || (b.fold != nullptr && b.fold->shape == FoldShape::kNone);
    if (!plainLoop) {
      // A scan moves the data pointer, and so may a fold planned later.
      if (b.fold == nullptr || b.fold->shape == FoldShape::kScan) held.known = false;
      if (b.fold != nullptr && FoldRunsNative(*b.fold)) {
        const Label slow = a.newLabel();
        EmitFold(a, *b.fold, held, slow);
        a.jmp(zero);
        a.bind(slow);
      }
      CallFrameFunction(offsetof(NativeFrame, fold), b);
      a.test(x86::eax, x86::eax);
      a.jz(BodyExit(&b));
      a.cmp(CellAt(0), Imm(0));
      a.je(zero);
    }
    // The push needs room. Leaving for want of it, even after a fold, is
    // leaving at the loop's test, where the block loop goes on.
    const Label room = a.newLabel();
    a.cmp(kStackSize, kStackRoom);
    a.jb(room);
    CallFrameFunction(offsetof(NativeFrame, growStack), b);
    a.test(x86::eax, x86::eax);
    a.jz(BodyExit(&b));
    a.bind(room);
    Push(b);
    a.xor_(kHaltCount, kHaltCount);
    GoTo(b.next);
    a.bind(zero);
    // After a fold the block loop would skip the body just as well.
    Skip(b);
  }

  // The pop that led to b.afterPop when the chain was made goes straight
  // on; any other goes the way PopElsewhere finds.
  void Close(const Block& b) {
    a.test(kStackSize, kStackSize);
    a.jz(BodyExit(&b));
    a.mov(x86::rax, x86::qword_ptr(kStack, kStackSize, 3, -8));
    if (b.afterPop == nullptr) {
      // No pop has run here yet: where this one leads is found as it runs.
      PopElsewhere(b);
      return;
    }
    const Label elsewhere = a.newLabel();
    if (b.poppedPosition <= INT32_MAX) {
      a.cmp(x86::rax, Imm(b.poppedPosition));
    } else {
      a.mov(x86::rcx, Imm(b.poppedPosition));
      a.cmp(x86::rax, x86::rcx);
    }
    a.jne(elsewhere);
    if (LoopsBack(b)) LoopBack(*b.afterPop);
    a.dec(kStackSize);
    if (!b.poppedKeepsHaltCount || b.steps != 1) a.xor_(kHaltCount, kHaltCount);
    GoTo(b.afterPop);
    a.bind(elsewhere);
    PopElsewhere(b);
  }

  // Where the block loop's last pop from `b` led, as `b` keeps it, when
  // the entry on top is that one again and its block has code; else
  // NativeFrame::popElsewhere.
  void PopElsewhere(const Block& b) {
    static const size_t kBodyOffset = [] {
      const Block probe;
      return static_cast<size_t>(reinterpret_cast<const char*>(&probe.nativeBody) -
                                 reinterpret_cast<const char*>(&probe));
    }();
    const Label call = a.newLabel();
    a.mov(x86::rcx, Imm(reinterpret_cast<uint64_t>(&b.poppedPosition)));
    a.cmp(x86::rax, x86::qword_ptr(x86::rcx));
    a.jne(call);
    a.mov(x86::rdx, Imm(reinterpret_cast<uint64_t>(&b.afterPop)));
    a.mov(x86::rdx, x86::qword_ptr(x86::rdx));
    a.test(x86::rdx, x86::rdx);
    a.jz(call);
    a.mov(x86::rdx, x86::qword_ptr(x86::rdx, static_cast<int32_t>(kBodyOffset)));
    a.test(x86::rdx, x86::rdx);
    a.jz(call);
    if (b.steps != 1) {
      a.xor_(kHaltCount, kHaltCount);
    } else {
      const Label keep = a.newLabel();
      a.mov(x86::rcx, Imm(reinterpret_cast<uint64_t>(&b.poppedKeepsHaltCount)));
      a.cmp(x86::byte_ptr(x86::rcx), Imm(0));
      a.jne(keep);
      a.xor_(kHaltCount, kHaltCount);
      a.bind(keep);
    }
    a.dec(kStackSize);
    a.jmp(x86::rdx);
    a.bind(call);
    CallPopElsewhere(b);
  }

  // NativeFrame::popElsewhere, then the pop and the block after it.
  void CallPopElsewhere(const Block& b) {
    const Label noBody = a.newLabel();
    a.mov(FrameField(offsetof(NativeFrame, block), 8), Imm(0));
    CallFrameFunction(offsetof(NativeFrame, popElsewhere), b);
    a.test(x86::rax, x86::rax);
    a.jz(noBody);
    a.dec(kStackSize);
    a.jmp(x86::rax);
    a.bind(noBody);
    a.cmp(FrameField(offsetof(NativeFrame, block), 8), Imm(0));
    a.je(BodyExit(&b));
    a.dec(kStackSize);
    a.mov(FrameField(offsetof(NativeFrame, afterBody), 4), Imm(0));
    a.jmp(leave);
  }

  // The pop leads back to the test of its own loop, a loop that is not
  // folded: the test is run at once.
  static bool LoopsBack(const Block& b) {
    const Block& test = *b.afterPop;
    return b.popLoopsBack && !test.atBreakpoint && test.next != nullptr &&
           (test.unfolded ||
            (test.fold != nullptr && test.fold->shape == FoldShape::kNone));
  }

  // A cell not 0 pushes back what the pop took, so the stack stays as it
  // is; a zero cell pops and skips the body. When the test could not run
  // now, the code goes the long way, through the pop and the test's block.
  void LoopBack(const Block& test) {
    const Label longWay = a.newLabel();
    const Label zero = a.newLabel();
    a.cmp(kStepsLeft, Imm(static_cast<int64_t>(test.guardSteps)));
    a.jb(longWay);
    a.cmp(kDataPointer, kTapeLow);
    a.jl(longWay);
    a.cmp(kDataPointer, kTapeHigh);
    a.jge(longWay);
    a.sub(kStepsLeft, Imm(test.steps));
    a.xor_(kHaltCount, kHaltCount);
    a.cmp(CellAt(0), Imm(0));
    a.je(zero);
    GoTo(test.next);
    a.bind(zero);
    a.dec(kStackSize);
    Skip(test);
    a.bind(longWay);
  }

  // The skip of the body of the loop that `b` opens, its cell 0 and its
  // steps taken; the block loop's to take when it may not be taken whole.
  void Skip(const Block& b) {
    if (!b.skipWhole || b.afterSkip == nullptr) {
      a.jmp(BodyExit(&b));
      return;
    }
    const Block& to = *b.afterSkip;
    const int inChain = ChainIndexOf(&to);
    if (inChain >= 0 && units[static_cast<size_t>(inChain)] == nullptr) {
      SkipWithGuard(b, to, static_cast<size_t>(inChain));
    }
    SkipTested(b);
  }

  // The skip's steps and those of the guard of `to`, the chain's block
  // `inChain`, in one test.
  void SkipWithGuard(const Block& b, const Block& to, size_t inChain) {
    if (b.skip.length <= INT32_MAX / 2 && to.guardSteps <= INT32_MAX / 2) {
      // The skip's steps and those of the guard after it, in one test.
      const Label apart = a.newLabel();
      a.cmp(kStepsLeft, Imm(b.skip.length + to.guardSteps));
      a.jb(apart);
      a.sub(kStepsLeft, Imm(b.skip.length));
      a.xor_(kHaltCount, kHaltCount);
      TapeTestsOnTheWay(to);
      a.jmp(guarded[inChain]);
      a.bind(apart);
    }
  }

  void SkipTested(const Block& b) {
    if (b.skip.length <= INT32_MAX) {
      a.cmp(kStepsLeft, Imm(b.skip.length));
      a.jb(BodyExit(&b));
      a.sub(kStepsLeft, Imm(b.skip.length));
    } else {
      a.mov(x86::rax, Imm(b.skip.length));
      a.cmp(kStepsLeft, x86::rax);
      a.jb(BodyExit(&b));
      a.sub(kStepsLeft, x86::rax);
    }
    a.xor_(kHaltCount, kHaltCount);
    GoTo(b.afterSkip);
  }

  void HaltMark(const Block& b) {
    if (b.steps != 1) {
      a.mov(kHaltCount, Imm(1));
    } else {
      // A second mark in a row ends the run: the block loop ends it.
      a.cmp(kHaltCount, Imm(1));
      a.jae(BodyExit(&b));
      a.inc(kHaltCount);
    }
    GoTo(b.next);
  }

  void End(const Block& b) {
    const bool straight = b.end == BlockEnd::kContinue || b.end == BlockEnd::kJump ||
                          b.end == BlockEnd::kHaltMark;
    if (straight && b.next == nullptr) {
      a.jmp(BodyExit(&b));
      return;
    }
    switch (b.end) {
      case BlockEnd::kContinue:
        a.xor_(kHaltCount, kHaltCount);
        GoTo(b.next);
        break;
      case BlockEnd::kJump:
        GoTo(b.next);
        break;
      case BlockEnd::kHaltMark:
        HaltMark(b);
        break;
      case BlockEnd::kOpen:
        Open(b);
        break;
      case BlockEnd::kClose:
        Close(b);
        break;
      case BlockEnd::kRead:
        Read(b);
        break;
    }
  }

  // `b.next` is known: the tier finds it before the chain is emitted.
  void Read(const Block& b) {
    // A line the input holds changes only the cell: the frame's fields
    // stay in their registers, and only those a call may change are saved
    // (the halt count is 0 after the read). Five pushes bring the stack to
    // the 16 bytes a call needs.
    const std::array<x86::Gp, 5> changed{kCursor, kStack, kStackSize, kStackRoom, kDeepest};
    for (const x86::Gp& r : changed) a.push(r);
    a.mov(x86::rdi, FrameField(offsetof(NativeFrame, input), 8));
    a.lea(x86::rsi, CellAt(0));
    a.call(FrameField(offsetof(NativeFrame, readHeld), 8));
    for (auto r = changed.rbegin(); r != changed.rend(); ++r) a.pop(*r);
    const Label read = a.newLabel();
    a.test(x86::al, x86::al);
    a.jnz(read);
    CallFrameFunction(offsetof(NativeFrame, read), b);
    a.test(x86::eax, x86::eax);
    a.jz(leave);  // the block loop throws what the read threw
    a.bind(read);
    a.xor_(kHaltCount, kHaltCount);
    GoTo(b.next);
  }

  // The unit's one test: the steps of the whole chain are left, and the
  // tape holds every cell its blocks and folds touch. When it fails, the
  // blocks' own code runs, whose guards are the block loop's.
  void UnitGuard(const BlockChain& c, const Label& perBlock) {
    a.cmp(kStepsLeft, Imm(static_cast<int64_t>(c.guardSteps)));
    a.jb(perBlock);
    if (c.touchLow > c.touchHigh) return;
    a.cmp(Touched(c.touchLow), kTapeLow);
    a.jl(perBlock);
    a.cmp(Touched(c.touchHigh), kTapeHigh);
    a.jge(perBlock);
  }

  // Where the unit leaves at a link: the state the block loop has after
  // the link's cell operations. The block's end then runs as the blocks'
  // code runs it, or as the block loop does.
  void LeaveUnit(const BlockChain& c, const ChainLink& link) {
    const Block& b = *link.block;
    if (link.endOffset != 0) a.add(kDataPointer, Imm(link.endOffset));
    held = HeldCells{c.touchLow <= c.touchHigh, int64_t{c.touchLow} - link.endOffset,
                     int64_t{c.touchHigh} - link.endOffset};
    if (c.writes) {
      Publish();
      a.cmp(kCursor, FrameField(offsetof(NativeFrame, outputLimit), 8));
      a.jae(BodyExit(&b));
    }
    const int inChain = ChainIndexOf(&b);
    if (inChain >= 0) {
      a.jmp(afterOps[static_cast<size_t>(inChain)]);
    } else {
      End(b);  // its way on is known: the tier found it
    }
  }

  void HaltCountAfterPop(const ChainLink& link) {
    if (!link.poppedKeepsHaltCount || link.steps != 1) a.xor_(kHaltCount, kHaltCount);
  }

  // kLoop: the cell 0, or the loop folded in place to its end while the
  // steps after it are left; then the skip of its body.
  void UnitLoop(const ChainLink& link, const BlockChain& c, const Label& out) {
    const Label skip = a.newLabel();
    a.cmp(CellAt(link.endOffset), Imm(0));
    a.je(skip);
    if (link.fold == nullptr) {
      a.jmp(out);
    } else {
      // The fold runs from its test with the steps after the chain's
      // link set aside, as the chain runner's does.
      const Label slow = a.newLabel();
      const Label folded = a.newLabel();
      if (link.endOffset != 0) a.add(kDataPointer, Imm(link.endOffset));
      if (link.stepsAfter != 0)
        a.sub(kStepsLeft, Imm(static_cast<int64_t>(link.stepsAfter)));
      const HeldCells foldHeld{c.touchLow <= c.touchHigh,
                               int64_t{c.touchLow} - link.endOffset,
                               int64_t{c.touchHigh} - link.endOffset};
      EmitFold(a, *link.fold, foldHeld, slow);
      a.jmp(folded);
      a.bind(slow);
      if (link.stepsAfter != 0)
        a.add(kStepsLeft, Imm(static_cast<int64_t>(link.stepsAfter)));
      if (link.endOffset != 0) a.sub(kDataPointer, Imm(link.endOffset));
      a.jmp(out);
      a.bind(folded);
      if (link.stepsAfter != 0)
        a.add(kStepsLeft, Imm(static_cast<int64_t>(link.stepsAfter)));
      if (link.endOffset != 0) a.sub(kDataPointer, Imm(link.endOffset));
    }
    a.bind(skip);
    if (link.skipSteps != 0) a.sub(kStepsLeft, Imm(static_cast<int64_t>(link.skipSteps)));
    a.xor_(kHaltCount, kHaltCount);
  }

  // kPop: an empty stack pops 0.
  void UnitPop(const ChainLink& link, const Label& out) {
    const Label on = a.newLabel();
    a.test(kStackSize, kStackSize);
    a.jz(link.popped == 0 ? on : out);
    if (link.popped >= INT32_MIN && link.popped <= INT32_MAX) {
      a.cmp(x86::qword_ptr(kStack, kStackSize, 3, -8), Imm(link.popped));
    } else {
      a.mov(x86::rax, Imm(link.popped));
      a.cmp(x86::qword_ptr(kStack, kStackSize, 3, -8), x86::rax);
    }
    a.jne(out);
    a.dec(kStackSize);
    a.bind(on);
    HaltCountAfterPop(link);
  }

  // kEnter: the cell not 0 and room for the push, which the unit makes
  // itself, so that a way out anywhere after it finds the entry there.
  // kEntered: its cell known not 0, the same with no test; kIf's test is
  // its own.
  void UnitEnter(const ChainLink& link, const Label& out) {
    if (link.kind == LinkKind::kEnter) {
      a.cmp(CellAt(link.endOffset), Imm(0));
      a.je(out);
    }
    a.cmp(kStackSize, kStackRoom);
    a.jae(out);
    Push(*link.block);
    a.xor_(kHaltCount, kHaltCount);
  }

  // kIf: a cell 0 skips the body and goes on at the link where its way
  // rejoins; any other enters it.
  void UnitIf(const ChainLink& link, const Label& out, const std::vector<Label>& starts) {
    const Label entered = a.newLabel();
    a.cmp(CellAt(link.endOffset), Imm(0));
    a.jne(entered);
    if (link.skipSteps != 0) a.sub(kStepsLeft, Imm(static_cast<int64_t>(link.skipSteps)));
    a.xor_(kHaltCount, kHaltCount);
    a.jmp(starts[link.afterIf]);
    a.bind(entered);
    UnitEnter(link, out);
  }

  // Goes from the link, whose cell operations have run, to the next, as
  // the chain runner does (chain_run.h), or to `out`, nothing changed;
  // `starts`: where each link's code starts.
  void UnitLink(const BlockChain& c, const ChainLink& link, const Label& out,
                const std::vector<Label>& starts) {
    switch (link.kind) {
      case LinkKind::kContinue:
        a.xor_(kHaltCount, kHaltCount);
        break;
      case LinkKind::kJump:
        break;
      case LinkKind::kHaltMark:
        if (link.steps != 1) {
          a.mov(kHaltCount, Imm(1));
        } else {
          a.cmp(kHaltCount, Imm(1));
          a.jae(out);
          a.inc(kHaltCount);
        }
        break;
      case LinkKind::kLoop:
        UnitLoop(link, c, out);
        break;
      case LinkKind::kPastLoop:
        if (link.knownDeepest != 0) DeepestAtLeast(a, static_cast<int32_t>(link.knownDeepest));
        if (link.skipSteps + link.knownSteps != 0) {
          a.sub(kStepsLeft, Imm(static_cast<int64_t>(link.skipSteps + link.knownSteps)));
        }
        a.xor_(kHaltCount, kHaltCount);
        break;
      case LinkKind::kEnter:
      case LinkKind::kEntered:
        UnitEnter(link, out);
        break;
      case LinkKind::kPop:
        UnitPop(link, out);
        break;
      case LinkKind::kPopEntry:
        a.dec(kStackSize);
        HaltCountAfterPop(link);
        break;
      case LinkKind::kIf:
        UnitIf(link, out, starts);
        break;
      case LinkKind::kLast:
      case LinkKind::kPopToTest:
      case LinkKind::kLoopBack:
        a.jmp(out);  // RunsAsUnit leaves these to the blocks' code
        break;
    }
  }

  void Unit(const BlockChain& c, const Label& perBlock) {
    UnitGuard(c, perBlock);
    std::vector<Label> outs;
    std::vector<Label> starts;
    for (size_t k = 0; k < c.links.size(); ++k) starts.push_back(a.newLabel());
    for (size_t k = 0; k < c.links.size(); ++k) {
      const ChainLink& link = c.links[k];
      a.bind(starts[k]);
      const CellOp* const ops = c.ops.data();
      CellOps(ops + link.opsBegin, ops + link.opsEnd, c.bytes.data());
      if (link.steps != 0) a.sub(kStepsLeft, Imm(link.steps));
      if (link.kind == LinkKind::kLast) break;
      outs.push_back(a.newLabel());
      UnitLink(c, link, outs.back(), starts);
    }
    LeaveUnit(c, c.links.back());
    for (size_t k = 0; k < outs.size(); ++k) {
      a.bind(outs[k]);
      LeaveUnit(c, c.links[k]);
    }
  }

  void BlockCode(size_t i) {
    const Block& b = *chain[i];
    a.bind(labels.entries[i]);
    a.lea(x86::rax, x86::ptr(labels.bodies[i]));
    a.jmp(enter);
    a.align(asmjit::AlignMode::kCode, 16);
    a.bind(labels.bodies[i]);
    if (units[i] != nullptr) {
      const Label perBlock = a.newLabel();
      Unit(*units[i], perBlock);
      a.bind(perBlock);
    }
    Guard(b);
    a.bind(guarded[i]);
    held = HeldCells{b.touchLow <= b.touchHigh, int64_t{b.touchLow} - b.endOffset,
                     int64_t{b.touchHigh} - b.endOffset};
    CellOps(b.ops.data(), b.ops.data() + b.ops.size(), nullptr);
    if (b.writes) Publish();
    if (b.endOffset != 0) a.add(kDataPointer, Imm(b.endOffset));
    a.sub(kStepsLeft, Imm(b.steps));
    if (b.writes) {
      // A full buffer is the block loop's to hand over.
      a.cmp(kCursor, FrameField(offsetof(NativeFrame, outputLimit), 8));
      a.jae(BodyExit(&b));
    }
    a.bind(afterOps[i]);
    End(b);
  }
};

}  // namespace

ChainLabels EmitChain(x86::Assembler& a, const std::vector<Block*>& chain,
                      const std::vector<const BlockChain*>& units, BodySlots& bodies,
                      int64_t codeLength) {
  ChainEmitter e{a,  chain, units, bodies, codeLength, {}, a.newLabel(), a.newLabel(),
                 {}, {},    {},   {},     {}};
  for (size_t i = 0; i < chain.size(); ++i) {
    e.labels.entries.push_back(a.newLabel());
    e.labels.bodies.push_back(a.newLabel());
    e.guarded.push_back(a.newLabel());
    e.afterOps.push_back(a.newLabel());
  }
  e.Prologue();
  e.Epilogue();
  for (size_t i = 0; i < chain.size(); ++i) e.BlockCode(i);
  e.Exits();
  return e.labels;
}

}  // namespace hexdelta
