#include "core/fold_plan.h"

#include <algorithm>
#include <utility>
#include <vector>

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
bool TakeOps(const Block& b, int64_t at, std::vector<CellMap>& maps) {
  for (const CellOp& op : b.ops) {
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
      case CellOpKind::kWriteBytes:
        return false;
    }
  }
  return true;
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
      return NextBlock(decoded, b);
    case BlockEnd::kJump:
      return NextBlock(decoded, b);
    case BlockEnd::kHaltMark:
      pass.haltCount = (b.steps == 1 ? pass.haltCount : 0) + 1;
      return pass.haltCount < 2 ? NextBlock(decoded, b) : nullptr;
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
    case BlockEnd::kOpen:  // the caller takes inner loops
    case BlockEnd::kRead:
      return nullptr;
  }
  return nullptr;
}

// Inner loops deeper than this in one pass are left to the blocks, so
// that planning stays shallow on the stack.
constexpr int kMaxNesting = 8;
// Nested passes whose cells lie further apart than this are not folded:
// the engine keeps a copy of them while a pass is worked out.
constexpr int64_t kMaxReach = 4096;

LoopFold* PlanInto(DecodedProgram& decoded, Block& opening, int depth, LoopFold& fold);

bool RunsToItsEnd(FoldShape shape) {
  return shape == FoldShape::kInPlace || shape == FoldShape::kNested;
}

// The fold of the loop that `b` opens, when it can run to its end; null
// otherwise. `skipChecked`: also only when its last test, finding 0, skips
// the body before any breakpoint, as it must inside a pass.
LoopFold* InnerFold(DecodedProgram& decoded, Block& b, int depth, bool skipChecked) {
  if (depth >= kMaxNesting) return nullptr;
  if (b.fold == nullptr) b.fold = PlanFoldOnce(decoded, b, depth + 1);
  if (!RunsToItsEnd(b.fold->shape)) return nullptr;
  if (!skipChecked) return b.fold;
  // The skip is planned only now: that walks the program.
  if (!b.skipPlanned) PlanBlockSkip(decoded, b);
  if (b.skip.length == kNever || b.skip.length > b.skip.beforeBreakpoint) return nullptr;
  return b.fold;
}

// The reach of a loop's passes, from its test.
void Reach(const LoopFold& fold, int64_t at, int64_t& low, int64_t& high) {
  const bool inPlace = fold.shape == FoldShape::kInPlace;
  low = std::min(low, at + (inPlace ? fold.touchLow : fold.reachLow));
  high = std::max(high, at + (inPlace ? fold.touchHigh : fold.reachHigh));
}

// The maps so far become steps of the pass, in order before what follows.
void FlushMaps(std::vector<CellMap>& maps, std::vector<PassOp>& ops) {
  for (const CellMap& map : maps) {
    if (map.multiplier != 1 || map.addend != 0) {
      ops.push_back(PassOp{map.offset, map.multiplier, map.addend, nullptr});
    }
  }
  maps.clear();
}

// Plans the loop into `fold`, or finds it the same loop as another block's
// and returns that one's fold.
LoopFold* PlanInto(DecodedProgram& decoded, Block& opening, int depth, LoopFold& fold) {
  std::vector<CellMap> maps{CellMap{0, 1, 0}};
  std::vector<PassOp> ops;
  bool nested = false;
  int64_t at = 0;  // data pointer offset from the test
  int64_t touchLow = 0;
  int64_t touchHigh = 0;
  int64_t reachLow = 0;
  int64_t reachHigh = 0;
  Pass pass{opening};
  bool anyOps = false;
  Block* b = NextBlock(decoded, opening);
  for (int n = 0;; ++n) {
    if (n == kMaxPassBlocks || b->atBreakpoint) return &fold;
    if (!TakeOps(*b, at, maps)) return &fold;
    anyOps = anyOps || !b->ops.empty();
    if (b->touchLow <= b->touchHigh) {
      touchLow = std::min(touchLow, at + b->touchLow);
      touchHigh = std::max(touchHigh, at + b->touchHigh);
    }
    at += b->endOffset;
    fold.passSteps += b->steps;
    if (b == &opening) break;
    if (b->end == BlockEnd::kOpen && pass.popped && at == 0 &&
        b->endPosition == opening.endPosition &&
        b->endDirection == opening.endDirection) {
      // The same test in another block: both brackets lead on to the same
      // block, so every pass from here on runs the blocks this one ran,
      // and either loop is the other's.
      LoopFold* const same = InnerFold(decoded, *b, depth, false);
      return same != nullptr ? same : &fold;
    }
    if (b->end == BlockEnd::kOpen) {
      // The inner loop's passes, if any, and then its test of a zero cell
      // and the skip of its body.
      const LoopFold* inner = InnerFold(decoded, *b, depth, true);
      if (inner == nullptr) return &fold;
      FlushMaps(maps, ops);
      ops.push_back(PassOp{static_cast<int32_t>(at), 1, 0, inner});
      Reach(*inner, at, reachLow, reachHigh);
      fold.passSteps += b->skip.length;
      pass.haltCount = 0;
      nested = true;
      b = b->afterSkip;
      continue;
    }
    b = NextInPass(decoded, *b, pass);
    if (b == nullptr) return &fold;
  }
  if (!pass.popped) return &fold;
  if (nested) {
    reachLow = std::min(reachLow, touchLow);
    reachHigh = std::max(reachHigh, touchHigh);
    if (at != 0 || reachHigh - reachLow >= kMaxReach) return &fold;
    FlushMaps(maps, ops);
    fold.shape = FoldShape::kNested;
    fold.touchLow = static_cast<int32_t>(touchLow);
    fold.touchHigh = static_cast<int32_t>(touchHigh);
    fold.reachLow = static_cast<int32_t>(reachLow);
    fold.reachHigh = static_cast<int32_t>(reachHigh);
    fold.passOps = std::move(ops);
  } else if (at == 0) {
    fold.shape = FoldShape::kInPlace;
    fold.touchLow = static_cast<int32_t>(touchLow);
    fold.touchHigh = static_cast<int32_t>(touchHigh);
    fold.testAdds = maps[0].multiplier == 1;
    fold.testStep = StepOf(maps[0].addend);
    fold.onlyAdds = std::all_of(maps.begin(), maps.end(),
                                [](const CellMap& map) { return map.multiplier == 1; });
    fold.maps = std::move(maps);
  } else if (!anyOps) {
    fold.shape = FoldShape::kScan;
    fold.stride = at;
  }
  return &fold;
}

}  // namespace

LoopFold* PlanFoldOnce(DecodedProgram& decoded, Block& opening, int depth) {
  // Not folded while it is planned: a loop that an inner pass meets again
  // is left to the blocks there.
  LoopFold* fold = &decoded.folds.emplace_back();
  return PlanInto(decoded, opening, depth, *fold);
}

}  // namespace hexdelta
