#include "core/loop_fold.h"

#include <algorithm>

#include "core/decoded_program.h"

namespace hexdelta {
namespace {

// Passes longer than this are left to the blocks: the walk that plans them
// is paid once per loop, and a long pass gains little from folding.
constexpr int kMaxPassBlocks = 64;

CellMap& MapAt(std::vector<CellMap>& maps, int32_t offset) {
  for (CellMap& map : maps) {
    if (map.offset == offset) return map;
  }
  maps.push_back(CellMap{offset, 1, 0});
  return maps.back();
}

void Then(CellMap& map, uint8_t multiplier, uint8_t addend) {
  map.multiplier = static_cast<uint8_t>(map.multiplier * multiplier);
  map.addend = static_cast<uint8_t>(map.addend * multiplier + addend);
}

// Adds the block's cell operations, made `at` cells from the test, to the
// maps; false when one of them writes.
bool TakeOps(const DecodedProgram& decoded, const Block& b, int64_t at,
             std::vector<CellMap>& maps) {
  for (uint32_t i = 0; i < b.opsCount; ++i) {
    const CellOp& op = decoded.ops[b.opsBegin + i];
    const auto offset = static_cast<int32_t>(at + op.offset);
    switch (op.kind) {
      case CellOpKind::kAdd:
      case CellOpKind::kChange:
        Then(MapAt(maps, offset), op.multiplier, op.addend);
        break;
      case CellOpKind::kAddSpan:
        for (int32_t k = 0; k < op.units; ++k)
          Then(MapAt(maps, offset + k), 1, op.addend);
        break;
      case CellOpKind::kWriteNumber:
      case CellOpKind::kWriteChar:
      case CellOpKind::kWriteRepeat:
        return false;
    }
  }
  return true;
}

// The block the straight path leads to from `b`.
Block* Successor(DecodedProgram& decoded, Block& b) {
  if (b.next == nullptr) {
    b.next = FindBlock(decoded, WrapPosition(b.nextPosition, decoded.program->codeLength),
                       b.endDirection, b.endNibble);
  }
  return b.next;
}

// A pass under way: it has pushed the opening bracket and nothing else,
// and counts the halt marks in a row as the run does.
struct Pass {
  const Block& opening;
  bool popped = false;
  int32_t haltCount = 0;  // the opening bracket has just cleared it
};

// The block after `b` in the pass; null when the pass cannot be folded: a
// second pop, a read, or a second halt mark in a row, which would end the run.
Block* NextInPass(DecodedProgram& decoded, Block& b, Pass& pass) {
  switch (b.end) {
    case BlockEnd::kContinue:
      pass.haltCount = 0;
      return Successor(decoded, b);
    case BlockEnd::kJump:
      return Successor(decoded, b);
    case BlockEnd::kHaltMark:
      pass.haltCount = (b.steps == 1 ? pass.haltCount : 0) + 1;
      return pass.haltCount < 2 ? Successor(decoded, b) : nullptr;
    case BlockEnd::kClose: {
      if (pass.popped) return nullptr;
      pass.popped = true;
      const ProgramCode& program = *decoded.program;
      const int64_t target = pass.opening.endPosition;
      if (!HaltMarkAt(program, target, b.endPrevious) || b.steps != 1) pass.haltCount = 0;
      return FindBlock(
          decoded,
          WrapPosition(target + DirectionStep(b.endDirection), program.codeLength),
          b.endDirection, b.endNibble);
    }
    default:
      return nullptr;
  }
}

}  // namespace

LoopFold PlanLoopFold(DecodedProgram& decoded, Block& opening) {
  LoopFold fold;
  std::vector<CellMap> maps{CellMap{0, 1, 0}};
  int64_t at = 0;  // data pointer offset from the test
  int64_t touchLow = 0;
  int64_t touchHigh = 0;
  Pass pass{opening};
  bool anyOps = false;
  Block* b = Successor(decoded, opening);
  for (int n = 0;; ++n) {
    if (n == kMaxPassBlocks || b->atBreakpoint) return fold;
    if (!TakeOps(decoded, *b, at, maps)) return fold;
    anyOps = anyOps || b->opsCount != 0;
    if (b->touchLow <= b->touchHigh) {
      touchLow = std::min(touchLow, at + b->touchLow);
      touchHigh = std::max(touchHigh, at + b->touchHigh);
    }
    at += b->endOffset;
    fold.passSteps += b->steps;
    if (b == &opening) break;
    b = NextInPass(decoded, *b, pass);
    if (b == nullptr) return fold;
  }
  if (!pass.popped) return fold;
  if (at == 0) {
    fold.shape = FoldShape::kInPlace;
    fold.touchLow = static_cast<int32_t>(touchLow);
    fold.touchHigh = static_cast<int32_t>(touchHigh);
    fold.maps = std::move(maps);
  } else if (!anyOps) {
    fold.shape = FoldShape::kScan;
    fold.stride = at;
  }
  return fold;
}

uint64_t PassesToZero(uint8_t value, const CellMap& map) {
  if (map.multiplier == 1) {
    // value + n * addend == 0 modulo 256: with addend = 2^s * u (u odd),
    // value must be a multiple of 2^s, and n is unique modulo 2^(8 - s).
    if (map.addend == 0) return kNoEnd;
    const int shift = __builtin_ctz(map.addend);
    if ((value & ((1U << shift) - 1)) != 0) return kNoEnd;
    const uint32_t odd = static_cast<uint32_t>(map.addend) >> shift;
    uint32_t inverse = odd;  // right in 3 bits; each round doubles that
    for (int i = 0; i < 2; ++i) inverse *= 2 - odd * inverse;
    const uint32_t want = (256U - value) >> shift;
    return (want * inverse) & ((256U >> shift) - 1);
  }
  // 256 passes take the value round every state it can reach.
  uint8_t x = value;
  for (uint64_t n = 1; n <= 256; ++n) {
    x = static_cast<uint8_t>(x * map.multiplier + map.addend);
    if (x == 0) return n;
  }
  return kNoEnd;
}

uint8_t AfterPasses(uint8_t value, const CellMap& map, uint64_t passes) {
  if (map.multiplier == 1) {
    return static_cast<uint8_t>(value + static_cast<uint8_t>(passes) * map.addend);
  }
  // The map applied 2^k times, for each bit of `passes`.
  uint8_t multiplier = map.multiplier;
  uint8_t addend = map.addend;
  uint8_t x = value;
  for (uint64_t left = passes; left != 0; left >>= 1) {
    if ((left & 1) != 0) x = static_cast<uint8_t>(x * multiplier + addend);
    addend = static_cast<uint8_t>(addend * multiplier + addend);
    multiplier = static_cast<uint8_t>(multiplier * multiplier);
  }
  return x;
}

}  // namespace hexdelta
