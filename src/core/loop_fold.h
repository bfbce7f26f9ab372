// Loops run as arithmetic. A loop's pass runs from its opening bracket's
// test of the cell back to that same test: the same block, the same loop
// stack (the pass pushes the bracket and pops it again, nothing else), no
// halt mark, write or read, and no breakpoint. Every cell operation maps a
// cell to a * cell + c of itself, so a pass does the same to each cell it
// changes, and n passes compose to one map per cell.
//
// Three shapes are folded. A pass that leaves the data pointer where it was
// changes its cells in place; the number of passes is the first n at which
// the tested cell reaches 0 (for a + 1 counter step by the inverse of the
// step modulo 256). A pass that changes no cell and moves the pointer by a
// fixed stride is a scan for the first zero cell at that stride. A pass
// that also runs inner loops, each folded in place or nested itself and
// each back at its own test when it ends, is nested: how often an inner
// loop goes round depends on its cell when the pass reaches it, so such a
// pass is worked out one at a time, but without its blocks.
//
// This file knows folds and cells only; fold_plan.h finds a loop's fold
// from its blocks.
#ifndef HEXDELTA_CORE_LOOP_FOLD_H_
#define HEXDELTA_CORE_LOOP_FOLD_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/machine.h"

namespace hexdelta {

// What a pass does to one cell: cell -> multiplier * cell + addend.
struct CellMap {
  int32_t offset;  // from the data pointer at the test
  uint8_t multiplier;
  uint8_t addend;
};

enum class FoldShape : uint8_t { kNone, kInPlace, kScan, kNested };

struct LoopFold;

// A counter's step, an addend, as 2^shift times an odd number, and that
// number's inverse modulo 256: what the count of passes to 0 needs.
struct CounterStep {
  uint8_t shift = 8;  // 8: the addend is 0
  uint8_t inverse = 0;
};

CounterStep StepOf(uint8_t addend);

// A step of a nested pass: a cell map, or an inner loop run to its end.
struct PassOp {
  int32_t offset;  // of the cell, or of the inner loop's tested cell
  uint8_t multiplier = 1;
  uint8_t addend = 0;
  const LoopFold* inner = nullptr;
};

struct LoopFold {
  FoldShape shape = FoldShape::kNone;
  uint64_t passSteps = 0;
  int64_t stride = 0;  // kScan: how far a pass moves the data pointer
  // kInPlace: the cells a pass touches (it touches the same ones each
  // time), and its maps, the tested cell's at offset 0 first. kNested: the
  // cells every pass touches, and the inner loops' passes add theirs.
  int32_t touchLow = 0;
  int32_t touchHigh = 0;
  std::vector<CellMap> maps;
  // kInPlace: whether the tested cell's map only adds, and its step then,
  // and whether every map only adds.
  bool testAdds = false;
  CounterStep testStep;
  bool onlyAdds = false;
  // kNested: the steps of a pass but its inner loops' passes, and what the
  // pass does in order; the cells it may touch at most.
  std::vector<PassOp> passOps;
  int32_t reachLow = 0;
  int32_t reachHigh = 0;
};

// Nested passes or a whole loop worked out on the cells themselves, `at`
// cells from the outermost test: the steps taken and the cells touched.
struct NestedRun {
  uint64_t steps = 0;
  size_t deepest = 0;  // the most loop stack entries pushed at a time
  int64_t touchLow = INT64_MAX;
  int64_t touchHigh = INT64_MIN;
  uint64_t innerPassesLeft = 0;  // of inner nested loops; none left: give up
};

// `pushed`: the entries on the loop stack from the outermost pass on while
// this pass runs, its own included. False when the pass cannot be worked
// out: an inner loop that never ends, one no longer folded, or no inner
// passes left. The cells are then partly changed.
bool RunNestedPass(const LoopFold& fold, Cell* test, int64_t at, size_t pushed,
                   NestedRun& run);
// The loop run from its test of `test` (not 0) until that cell is 0.
bool RunLoopToEnd(const LoopFold& loop, Cell* test, int64_t at, size_t pushed,
                  NestedRun& run);

// Passes until the tested cell, now `value` (not 0), reaches 0 under `map`;
// kNoEnd when it never does.
inline constexpr uint64_t kNoEnd = UINT64_MAX;
uint64_t PassesToZero(uint8_t value, const CellMap& map);

// The same for a map that adds `step`: value + n * step == 0 modulo 256
// needs value to be a multiple of 2^shift, and n is unique modulo
// 2^(8 - shift).
inline uint64_t PassesToZero(uint8_t value, CounterStep step) {
  if ((value & ((1U << step.shift) - 1)) != 0) return kNoEnd;
  const uint32_t want = (256U - value) >> step.shift;
  return (want * step.inverse) & ((256U >> step.shift) - 1);
}

// The same for a kInPlace loop.
inline uint64_t PassesToEnd(const LoopFold& fold, uint8_t value) {
  return fold.testAdds ? PassesToZero(value, fold.testStep)
                       : PassesToZero(value, fold.maps[0]);
}

// The cell after `passes` passes of `map`.
uint8_t AfterPasses(uint8_t value, const CellMap& map, uint64_t passes);

// `passes` passes of a kInPlace loop on its cells, `test` the tested one.
inline void RunPasses(const LoopFold& fold, Cell* test, uint64_t passes) {
  const CellMap* const first = fold.maps.data();
  const CellMap* const end = first + fold.maps.size();
  if (fold.onlyAdds) {
    const auto n = static_cast<uint8_t>(passes);
    for (const CellMap* map = first; map != end; ++map) {
      test[map->offset] = static_cast<Cell>(test[map->offset] + n * map->addend);
    }
    return;
  }
  for (const CellMap* map = first; map != end; ++map) {
    test[map->offset] = AfterPasses(test[map->offset], *map, passes);
  }
}

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_LOOP_FOLD_H_
