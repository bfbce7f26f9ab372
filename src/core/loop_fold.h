// Loops run as arithmetic. A loop's pass runs from its opening bracket's
// test of the cell back to that same test: the same block, the same loop
// stack (the pass pushes the bracket and pops it again, nothing else), no
// halt mark, write or read, and no breakpoint. Every cell operation maps a
// cell to a * cell + c of itself, so a pass does the same to each cell it
// changes, and n passes compose to one map per cell.
//
// Two shapes are folded. A pass that leaves the data pointer where it was
// changes its cells in place; the number of passes is the first n at which
// the tested cell reaches 0 (for a + 1 counter step by the inverse of the
// step modulo 256). A pass that changes no cell and moves the pointer by a
// fixed stride is a scan for the first zero cell at that stride.
#ifndef HEXDELTA_CORE_LOOP_FOLD_H_
#define HEXDELTA_CORE_LOOP_FOLD_H_

#include <cstdint>
#include <vector>

#include "core/machine.h"

namespace hexdelta {

struct DecodedProgram;
struct Block;

// What a pass does to one cell: cell -> multiplier * cell + addend.
struct CellMap {
  int32_t offset;  // from the data pointer at the test
  uint8_t multiplier;
  uint8_t addend;
};

enum class FoldShape : uint8_t { kNone, kInPlace, kScan };

struct LoopFold {
  FoldShape shape = FoldShape::kNone;
  uint64_t passSteps = 0;
  int64_t stride = 0;  // kScan: how far a pass moves the data pointer
  // kInPlace: the cells a pass touches (it touches the same ones each
  // time), and its maps, the tested cell's at offset 0 first.
  int32_t touchLow = 0;
  int32_t touchHigh = 0;
  std::vector<CellMap> maps;
};

// The fold for the loop whose opening bracket ends `opening`.
LoopFold PlanLoopFold(DecodedProgram& decoded, Block& opening);

// Passes until the tested cell, now `value` (not 0), reaches 0 under `map`;
// kNoEnd when it never does.
inline constexpr uint64_t kNoEnd = UINT64_MAX;
uint64_t PassesToZero(uint8_t value, const CellMap& map);

// The cell after `passes` passes of `map`.
uint8_t AfterPasses(uint8_t value, const CellMap& map, uint64_t passes);

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_LOOP_FOLD_H_
