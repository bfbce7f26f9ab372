#include "core/decoded_program.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/breakpoints.h"

namespace hexdelta {
namespace {

// Opcodes a block takes in without ending: they neither move the position
// nor read input.
bool IsFused(Opcode opcode) {
  switch (opcode) {
    case Opcode::kLeft:
    case Opcode::kRight:
    case Opcode::kIncrement:
    case Opcode::kDecrement:
    case Opcode::kWriteNumber:
    case Opcode::kWriteChar:
    case Opcode::kDouble:
      return true;
    case Opcode::kRead:
    case Opcode::kBracketA:
    case Opcode::kBracketB:
    case Opcode::kJumpForward:
    case Opcode::kJumpBackward:
    case Opcode::kReverse:
    case Opcode::kBracketAAlt:
    case Opcode::kBracketBAlt:
    case Opcode::kHalt:
      return false;
  }
  return false;
}

bool IsJump(Opcode opcode) {
  return opcode == Opcode::kJumpForward || opcode == Opcode::kJumpBackward;
}

uint64_t BlockKey(int64_t entry, int32_t direction, int32_t previous) {
  return (static_cast<uint64_t>(entry) << 5) | (static_cast<uint64_t>(direction) << 4) |
         static_cast<uint64_t>(previous);
}

CellOp MakeOp(int32_t offset, CellOpKind kind, uint8_t multiplier, uint8_t addend) {
  CellOp op{};
  op.offset = offset;
  op.kind = kind;
  op.multiplier = multiplier;
  op.addend = addend;
  return op;
}

// The change a block makes to one cell so far.
struct PendingChange {
  int32_t offset;
  uint8_t multiplier;
  uint8_t addend;
};

struct BlockBuilder {
  Block* block;
  std::vector<CellOp>* ops;
  std::vector<PendingChange> pending;
  // Writes of one cell in a row, with no change of it between them.
  int32_t runOffset = 0;
  std::vector<CellOpKind> run;

  void Touch(int32_t offset) {
    if (block->touchLow > block->touchHigh) {
      block->touchLow = block->touchHigh = offset;
    } else if (offset < block->touchLow) {
      block->touchLow = offset;
    } else if (offset > block->touchHigh) {
      block->touchHigh = offset;
    }
  }

  PendingChange& ChangeAt(int32_t offset) {
    Touch(offset);
    for (PendingChange& c : pending) {
      if (c.offset == offset) return c;
    }
    pending.push_back(PendingChange{offset, 1, 0});
    return pending.back();
  }

  void Emit(PendingChange& c) {
    if (c.multiplier != 1) {
      ops->push_back(MakeOp(c.offset, CellOpKind::kChange, c.multiplier, c.addend));
    } else if (c.addend != 0) {
      ops->push_back(MakeOp(c.offset, CellOpKind::kAdd, 1, c.addend));
    }
    c.multiplier = 1;
    c.addend = 0;
  }

  // A write sees every change made to its cell before it, and the bytes
  // of all writes keep their order.
  void Write(int32_t offset, CellOpKind kind) {
    PendingChange& change = ChangeAt(offset);
    if (!run.empty() &&
        (runOffset != offset || change.multiplier != 1 || change.addend != 0)) {
      EmitRun();
    }
    Emit(change);
    runOffset = offset;
    run.push_back(kind);
  }

  // A run that repeats a unit of one or two writes (".:.:.:") becomes one
  // operation, so the unit's bytes are looked up once.
  void EmitRun() {
    const size_t n = run.size();
    size_t unit = 0;
    if (n >= 2) {
      unit = 1;
      for (size_t i = 1; i < n && unit != 0; ++i) {
        if (run[i] != run[0]) unit = 0;
      }
      if (unit == 0) {
        unit = 2;
        for (size_t i = 2; i < n && unit != 0; ++i) {
          if (run[i] != run[i % 2]) unit = 0;
        }
      }
    }
    if (unit == 0) {
      for (const CellOpKind kind : run) ops->push_back(MakeOp(runOffset, kind, 1, 0));
    } else {
      CellOp repeat = MakeOp(runOffset, CellOpKind::kWriteRepeat, 1, 0);
      repeat.unitFirst = run[0];
      repeat.unitSecond = unit == 2 ? run[1] : CellOpKind::kAdd;
      repeat.units = static_cast<uint16_t>(n / unit);
      ops->push_back(repeat);
      if (n % unit != 0) ops->push_back(MakeOp(runOffset, run[0], 1, 0));
    }
    run.clear();
  }

  // The changes left are of distinct cells, so their order is free: in
  // address order, neighbours that add the same amount become one span.
  void EmitAll() {
    if (!run.empty()) EmitRun();
    std::sort(pending.begin(), pending.end(),
              [](const PendingChange& a, const PendingChange& b) {
                return a.offset < b.offset;
              });
    for (size_t i = 0; i < pending.size();) {
      size_t end = i + 1;
      if (pending[i].multiplier == 1 && pending[i].addend != 0) {
        while (end < pending.size() && end - i < UINT16_MAX &&
               pending[end].offset == pending[end - 1].offset + 1 &&
               pending[end].multiplier == 1 && pending[end].addend == pending[i].addend) {
          ++end;
        }
      }
      if (end - i >= 4) {
        CellOp span =
            MakeOp(pending[i].offset, CellOpKind::kAddSpan, 1, pending[i].addend);
        span.units = static_cast<uint16_t>(end - i);
        ops->push_back(span);
      } else {
        for (size_t k = i; k < end; ++k) Emit(pending[k]);
      }
      i = end;
    }
  }
};

int64_t JumpTarget(int64_t position, Opcode opcode) {
  return position + (opcode == Opcode::kJumpForward ? 8 : -8);
}

// Whether the instruction at `position`, after `previous`, sets the halt
// count to 0 without anything else that a block must stop for.
bool ClearsHaltCount(const ProgramCode& program, int64_t position, int32_t previous) {
  const auto opcode = static_cast<Opcode>(
      DecodeOpcode(program.code[static_cast<size_t>(position)], previous));
  if (IsFused(opcode) || opcode == Opcode::kReverse) return true;
  if (IsJump(opcode)) {
    return !HaltMarkAt(program, JumpTarget(position, opcode), previous);
  }
  return false;
}

// Where the decoding of a block stands: the instruction at `position`.
struct Decoding {
  int64_t position;
  int32_t direction;
  int32_t previous;  // nibble executed before it
  int32_t offset = 0;
  uint32_t steps = 0;  // instructions taken, this one included
  // Where the run goes on after this instruction, before the move.
  int64_t resultPosition = 0;
};

// A halt mark after another instruction of the block starts the count at
// 1; when the next instruction clears it again, the mark has no effect at
// all and the block goes on.
bool HaltMarkEndsBlock(const DecodedProgram& decoded, const Decoding& d, int32_t nibble) {
  if (d.steps == 1 || d.steps >= kMaxBlockSteps) return true;
  const ProgramCode& program = *decoded.program;
  const int64_t after =
      WrapPosition(d.position + DirectionStep(d.direction), program.codeLength);
  return IsBreakpoint(decoded.breakpoints, after) ||
         !ClearsHaltCount(program, after, nibble);
}

// Takes the instruction into the block. kContinue when the block may go on
// after it; otherwise how it ends the block.
BlockEnd TakeInstruction(const DecodedProgram& decoded, BlockBuilder& builder,
                         Decoding& d, int32_t nibble, Opcode opcode) {
  d.resultPosition = d.position;
  switch (opcode) {
    case Opcode::kLeft:
      --d.offset;
      break;
    case Opcode::kRight:
      ++d.offset;
      break;
    case Opcode::kIncrement:
      ++builder.ChangeAt(d.offset).addend;
      break;
    case Opcode::kDecrement:
      --builder.ChangeAt(d.offset).addend;
      break;
    case Opcode::kDouble: {
      PendingChange& c = builder.ChangeAt(d.offset);
      c.multiplier = static_cast<uint8_t>(c.multiplier * 2);
      c.addend = static_cast<uint8_t>(c.addend * 2);
      break;
    }
    case Opcode::kWriteNumber:
      builder.Write(d.offset, CellOpKind::kWriteNumber);
      break;
    case Opcode::kWriteChar:
      builder.Write(d.offset, CellOpKind::kWriteChar);
      break;
    case Opcode::kJumpForward:
    case Opcode::kJumpBackward: {
      // A jump leaves the halt count as it was when its target is a halt
      // mark; that only matters when the count came into the block.
      const ProgramCode& program = *decoded.program;
      const int64_t target = JumpTarget(d.position, opcode);
      d.resultPosition = WrapPosition(target, program.codeLength);
      if (d.steps == 1 && HaltMarkAt(program, target, d.previous)) return BlockEnd::kJump;
      break;
    }
    case Opcode::kReverse:
      d.direction = d.direction == 0 ? 1 : 0;
      break;
    case Opcode::kHalt:
      if (HaltMarkEndsBlock(decoded, d, nibble)) return BlockEnd::kHaltMark;
      break;
    case Opcode::kRead:
      return BlockEnd::kRead;
    case Opcode::kBracketA:
    case Opcode::kBracketB:
    case Opcode::kBracketAAlt:
    case Opcode::kBracketBAlt:
      return IsOpeningBracket(static_cast<int>(opcode), d.direction) ? BlockEnd::kOpen
                                                                      : BlockEnd::kClose;
  }
  return BlockEnd::kContinue;
}

// The block's last instruction, the one at `d.position`, and what follows it.
void CloseBlock(Block& b, const Decoding& d, BlockEnd end, int32_t nibble, int64_t next) {
  b.end = end;
  b.endPosition = d.position;
  b.endNibble = nibble;
  b.endPrevious = d.previous;
  b.nextPosition = next;
  b.steps = d.steps;
  b.endOffset = d.offset;
  b.endDirection = d.direction;
}

// The cell operations out of the builder, and what the engine asks of them.
void FinishOps(Block& b, BlockBuilder& builder) {
  builder.EmitAll();
  b.ops.shrink_to_fit();
  for (const CellOp& op : b.ops) {
    const CellOpKind kind = op.kind;
    if (kind != CellOpKind::kAdd) b.onlyAdds = false;
    if (kind == CellOpKind::kWriteNumber || kind == CellOpKind::kWriteChar ||
        kind == CellOpKind::kWriteRepeat) {
      b.writes = true;
    }
  }
  // The bracket tests the cell, and "," writes it.
  if (b.end == BlockEnd::kOpen || b.end == BlockEnd::kRead) builder.Touch(b.endOffset);
}

void Compile(DecodedProgram& decoded, Block& b) {
  const ProgramCode& program = *decoded.program;
  BlockBuilder builder{&b, &b.ops, {}, 0, {}};
  Decoding d{b.entry, b.direction, b.previous};
  for (;;) {
    const int32_t nibble = program.code[static_cast<size_t>(d.position)];
    const auto opcode = static_cast<Opcode>(DecodeOpcode(nibble, d.previous));
    ++d.steps;
    const BlockEnd end = TakeInstruction(decoded, builder, d, nibble, opcode);
    const int64_t next = d.resultPosition + DirectionStep(d.direction);
    if (end != BlockEnd::kContinue || d.steps == kMaxBlockSteps ||
        IsBreakpoint(decoded.breakpoints, WrapPosition(next, program.codeLength))) {
      CloseBlock(b, d, end, nibble, next);
      break;
    }
    d.previous = nibble;
    d.position = WrapPosition(next, program.codeLength);
  }
  FinishOps(b, builder);
}

}  // namespace

Block* MadeBlock(const DecodedProgram& decoded, int64_t entry, int32_t direction,
                 int32_t previous) {
  const auto found = decoded.index.find(BlockKey(entry, direction, previous));
  return found != decoded.index.end() ? found->second : nullptr;
}

Block* FindBlock(DecodedProgram& decoded, int64_t entry, int32_t direction,
                 int32_t previous) {
  Block* const made = MadeBlock(decoded, entry, direction, previous);
  if (made != nullptr) return made;
  const uint64_t key = BlockKey(entry, direction, previous);
  Block& b = decoded.blocks.emplace_back();
  b.entry = entry;
  b.direction = direction;
  b.previous = previous;
  b.atBreakpoint = IsBreakpoint(decoded.breakpoints, entry);
  Compile(decoded, b);
  b.runsBeforeChain = RunsBeforeChain(decoded);
  SetGuard(b);
  decoded.index.emplace(key, &b);
  return &b;
}

SkipStart SkipAfterBracket(const ProgramCode& program, const Block& block) {
  return SkipStart{WrapPosition(block.endPosition + DirectionStep(block.endDirection),
                                program.codeLength),
                   block.endDirection, block.endNibble, 1};
}

void PlanBlockSkip(DecodedProgram& decoded, Block& block) {
  const ProgramCode& program = *decoded.program;
  const SkipStart start = SkipAfterBracket(program, block);
  block.skip = PlanSkip(program, decoded.breakpoints, start);
  if (block.skip.length != kNever) {
    const SkipPlace end = SkipAfter(program, start, block.skip.length);
    block.afterSkipPosition = end.position + DirectionStep(start.direction);
    block.afterSkip =
        FindBlock(decoded, WrapPosition(block.afterSkipPosition, program.codeLength),
                  start.direction, end.nibble);
  }
  block.skipWhole =
      block.skip.length != kNever && block.skip.length <= block.skip.beforeBreakpoint;
  block.skipPlanned = true;
}

}  // namespace hexdelta
