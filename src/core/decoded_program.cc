#include "core/decoded_program.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/breakpoints.h"

namespace hexdelta {
namespace {

// Opcodes a block takes in without ending: they neither move the position
// nor read input.
bool IsFused(int32_t opcode) {
  switch (static_cast<Opcode>(opcode)) {
    case Opcode::kLeft:
    case Opcode::kRight:
    case Opcode::kIncrement:
    case Opcode::kDecrement:
    case Opcode::kWriteNumber:
    case Opcode::kWriteChar:
    case Opcode::kDouble:
      return true;
    default:
      return false;
  }
}

bool IsJump(int32_t opcode) {
  return opcode == static_cast<int32_t>(Opcode::kJumpForward) ||
         opcode == static_cast<int32_t>(Opcode::kJumpBackward);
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

BlockEnd EndFor(int32_t opcode, int32_t direction) {
  if (IsOpeningBracket(opcode, direction)) return BlockEnd::kOpen;
  if (IsClosingBracket(opcode, direction)) return BlockEnd::kClose;
  if (opcode == static_cast<int32_t>(Opcode::kRead)) return BlockEnd::kRead;
  if (IsJump(opcode)) return BlockEnd::kJump;
  return BlockEnd::kHaltMark;
}

int64_t JumpTarget(int64_t position, int32_t opcode) {
  return position + (opcode == static_cast<int32_t>(Opcode::kJumpForward) ? 8 : -8);
}

// Whether the instruction at `position`, after `previous`, sets the halt
// count to 0 without anything else that a block must stop for.
bool ClearsHaltCount(const ProgramCode& program, int64_t position, int32_t previous) {
  const int32_t opcode =
      DecodeOpcode(program.code[static_cast<size_t>(position)], previous);
  if (IsFused(opcode) || opcode == static_cast<int32_t>(Opcode::kReverse)) return true;
  if (IsJump(opcode)) {
    return !HaltMarkAt(program, JumpTarget(position, opcode), previous);
  }
  return false;
}

void Compile(DecodedProgram& decoded, Block& b) {
  const ProgramCode& program = *decoded.program;
  const int64_t length = program.codeLength;
  BlockBuilder builder{&b, &b.ops, {}, 0, {}};
  int32_t direction = b.direction;
  int64_t position = b.entry;
  int32_t previous = b.previous;
  int32_t offset = 0;
  uint32_t steps = 0;
  int32_t opcode = 0;
  for (;;) {
    const int32_t nibble = program.code[static_cast<size_t>(position)];
    opcode = DecodeOpcode(nibble, previous);
    ++steps;
    // Where the run goes on when this instruction does not end the block.
    int64_t resultPosition = position;
    bool ends = false;
    switch (static_cast<Opcode>(opcode)) {
      case Opcode::kLeft:
        --offset;
        break;
      case Opcode::kRight:
        ++offset;
        break;
      case Opcode::kIncrement:
        ++builder.ChangeAt(offset).addend;
        break;
      case Opcode::kDecrement:
        --builder.ChangeAt(offset).addend;
        break;
      case Opcode::kDouble: {
        PendingChange& c = builder.ChangeAt(offset);
        c.multiplier = static_cast<uint8_t>(c.multiplier * 2);
        c.addend = static_cast<uint8_t>(c.addend * 2);
        break;
      }
      case Opcode::kWriteNumber:
        builder.Write(offset, CellOpKind::kWriteNumber);
        break;
      case Opcode::kWriteChar:
        builder.Write(offset, CellOpKind::kWriteChar);
        break;
      case Opcode::kJumpForward:
      case Opcode::kJumpBackward: {
        // A jump leaves the halt count as it was when its target is a halt
        // mark; that only matters when the count came into the block.
        const int64_t target = JumpTarget(position, opcode);
        ends = steps == 1 && HaltMarkAt(program, target, previous);
        resultPosition = WrapPosition(target, length);
        break;
      }
      case Opcode::kReverse:
        direction = direction == 0 ? 1 : 0;
        break;
      case Opcode::kHalt: {
        // A halt mark after another instruction of the block starts the
        // count at 1; when the next instruction clears it again, the mark
        // has no effect at all.
        if (steps > 1 && steps < kMaxBlockSteps) {
          const int64_t after = WrapPosition(position + DirectionStep(direction), length);
          if (!IsBreakpoint(decoded.breakpoints, after) &&
              ClearsHaltCount(program, after, nibble)) {
            break;
          }
        }
        ends = true;
        break;
      }
      default:  // brackets and ","
        ends = true;
        break;
    }
    const int64_t next = resultPosition + DirectionStep(direction);
    if (ends || steps == kMaxBlockSteps ||
        IsBreakpoint(decoded.breakpoints, WrapPosition(next, length))) {
      b.end = ends ? EndFor(opcode, direction) : BlockEnd::kContinue;
      b.endPosition = position;
      b.endNibble = nibble;
      b.endPrevious = previous;
      b.nextPosition = next;
      break;
    }
    previous = nibble;
    position = WrapPosition(next, length);
  }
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
  b.steps = steps;
  b.guardSteps = b.atBreakpoint ? UINT64_MAX : steps;
  b.endOffset = offset;
  b.endDirection = direction;
  if (b.end == BlockEnd::kOpen || b.end == BlockEnd::kRead) builder.Touch(offset);
}

}  // namespace

Block* FindBlock(DecodedProgram& decoded, int64_t entry, int32_t direction,
                 int32_t previous) {
  const uint64_t key = BlockKey(entry, direction, previous);
  const auto found = decoded.index.find(key);
  if (found != decoded.index.end()) return found->second;
  Block& b = decoded.blocks.emplace_back();
  b.entry = entry;
  b.direction = direction;
  b.previous = previous;
  b.atBreakpoint = IsBreakpoint(decoded.breakpoints, entry);
  Compile(decoded, b);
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
