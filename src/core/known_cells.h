// The cells of a chain (block_chain.h) whose values its own links fix, at
// each of its operations: a cell that a change sets, a cell a loop's test
// left at 0 (after a kLoop link, and on an if's skip), a known cell that
// is added to or that a fold with a known count of passes maps, and the
// cells of a nested loop worked out whole (RunKnownNested). Nothing is
// known where the chain starts, or goes round: what the tape holds there
// is the run's. A fold whose passes are not known loses its cells. Reads
// end every chain, so no value is carried past one.
#ifndef HEXDELTA_CORE_KNOWN_CELLS_H_
#define HEXDELTA_CORE_KNOWN_CELLS_H_

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/block_chain.h"
#include "core/machine.h"

namespace hexdelta {

struct KnownCell {
  int32_t offset;  // from the chain's start
  Cell value;
};

// A few cells at a time, so a plain list.
using KnownCells = std::vector<KnownCell>;

std::optional<Cell> KnownValue(const KnownCells& known, int32_t offset);

// The walk over a chain's links in order, with the cells known where it
// stands: a link's operations run on them after EnterLink, and LeaveLink
// takes its end.
struct KnownWalk {
  const BlockChain& chain;
  KnownCells known;
  // The ifs passed, and what their skips know.
  std::vector<std::pair<uint32_t, KnownCells>> skips;
};

void EnterLink(KnownWalk& walk, uint32_t link);
void RunOn(KnownCells& known, const CellOp& op);
void LeaveLink(KnownWalk& walk, uint32_t link);

// The passes the loop of a kLoop link takes, from the cells known at its
// test: 0 for a cell known 0; none when they are not known, when the loop
// never ends (the run then leaves the chain there), or when it is nested.
std::optional<uint64_t> KnownPasses(const ChainLink& link, const KnownCells& atEnd);

// A nested loop's whole run from its test, worked out on the cells known
// there, when every cell it may touch is known and it ends within a bound:
// its cells after it from `low` on, the steps of its passes, and the most
// loop stack entries they push at a time.
struct KnownNestedRun {
  int32_t low;
  std::vector<Cell> cells;
  uint64_t steps;
  uint32_t deepest;
};
std::optional<KnownNestedRun> RunKnownNested(const LoopFold& fold, int32_t testOffset,
                                             const KnownCells& atTest);

// For each of the chain's operations: the value of its cell (the first one
// of a kAddSpan) before it runs, when that is known.
std::vector<std::optional<Cell>> KnownBeforeOps(const BlockChain& chain);

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_KNOWN_CELLS_H_
