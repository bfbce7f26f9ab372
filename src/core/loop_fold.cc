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
  Block* b = Successor(decoded, opening);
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

// An in-place loop run from its test of `test` (not 0) to its end.
[[gnu::always_inline]] inline bool RunInPlaceToEnd(const LoopFold& loop, Cell* test,
                                                   int64_t at, size_t pushed,
                                                   NestedRun& run) {
  const uint64_t passes = PassesToEnd(loop, *test);
  if (passes == kNoEnd) return false;
  RunPasses(loop, test, passes);
  run.steps += passes * loop.passSteps;
  run.deepest = std::max(run.deepest, pushed);
  run.touchLow = std::min(run.touchLow, at + loop.touchLow);
  run.touchHigh = std::max(run.touchHigh, at + loop.touchHigh);
  return true;
}

}  // namespace

LoopFold* PlanFoldOnce(DecodedProgram& decoded, Block& opening, int depth) {
  // Not folded while it is planned: a loop that an inner pass meets again
  // is left to the blocks there.
  LoopFold* fold = &decoded.folds.emplace_back();
  return PlanInto(decoded, opening, depth, *fold);
}

bool RunNestedPass(const LoopFold& fold, Cell* test, int64_t at, size_t pushed,
                   NestedRun& run) {
  // Kept in a local whose address no call sees while the cells change: a
  // write through a Cell* could otherwise change it, as far as the
  // compiler knows.
  NestedRun local = run;
  local.steps += fold.passSteps;
  local.deepest = std::max(local.deepest, pushed);
  local.touchLow = std::min(local.touchLow, at + fold.touchLow);
  local.touchHigh = std::max(local.touchHigh, at + fold.touchHigh);
  bool ran = true;
  for (const PassOp& op : fold.passOps) {
    Cell* const cell = test + op.offset;
    if (op.inner == nullptr) {
      *cell = static_cast<Cell>(*cell * op.multiplier + op.addend);
      continue;
    }
    if (*cell == 0) continue;
    const LoopFold& inner = *op.inner;
    if (inner.shape == FoldShape::kInPlace) {
      ran = RunInPlaceToEnd(inner, cell, at + op.offset, pushed + 1, local);
    } else {
      run = local;
      ran = RunLoopToEnd(inner, cell, at + op.offset, pushed + 1, run);
      local = run;
    }
    if (!ran) break;
  }
  run = local;
  return ran;
}

bool RunLoopToEnd(const LoopFold& loop, Cell* test, int64_t at, size_t pushed,
                  NestedRun& run) {
  if (loop.shape == FoldShape::kInPlace) {
    return RunInPlaceToEnd(loop, test, at, pushed, run);
  }
  if (loop.shape != FoldShape::kNested) return false;
  while (*test != 0) {
    if (run.innerPassesLeft == 0) return false;
    --run.innerPassesLeft;
    if (!RunNestedPass(loop, test, at, pushed, run)) return false;
  }
  return true;
}

CounterStep StepOf(uint8_t addend) {
  if (addend == 0) return CounterStep{};
  const int shift = __builtin_ctz(addend);
  const uint32_t odd = static_cast<uint32_t>(addend) >> shift;
  uint32_t inverse = odd;  // right in 3 bits; each round doubles that
  for (int i = 0; i < 2; ++i) inverse *= 2 - odd * inverse;
  return CounterStep{static_cast<uint8_t>(shift), static_cast<uint8_t>(inverse)};
}

uint64_t PassesToZero(uint8_t value, const CellMap& map) {
  if (map.multiplier == 1) return PassesToZero(value, StepOf(map.addend));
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
