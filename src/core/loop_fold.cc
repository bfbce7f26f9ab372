#include "core/loop_fold.h"

#include <algorithm>

namespace hexdelta {
namespace {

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
