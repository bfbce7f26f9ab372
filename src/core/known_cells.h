// The cells of a chain (block_chain.h) whose values its own links fix, at
// each of its operations: a cell that a change sets, a cell a loop's test
// left at 0 (after a kLoop link, and on an if's skip), a known cell that
// is added to or that a fold with a known count of passes maps. Nothing is
// known where the chain starts, or goes round: what the tape holds there
// is the run's. A fold whose passes are not known loses its cells. Reads
// end every chain, so no value is carried past one.
#ifndef HEXDELTA_CORE_KNOWN_CELLS_H_
#define HEXDELTA_CORE_KNOWN_CELLS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/block_chain.h"
#include "core/machine.h"

namespace hexdelta {

// Offsets from the chain's start, and their cells' values.
using KnownCells = std::map<int32_t, Cell>;

struct ChainKnowledge {
  // For each of the chain's operations: the value of its cell (the first
  // one of a kAddSpan) before it runs, when that is known.
  std::vector<std::optional<Cell>> beforeOp;
  // For each link: the cells known after its operations, where its end
  // (its test, its pop) runs.
  std::vector<KnownCells> atEnd;
};

ChainKnowledge FindKnownCells(const BlockChain& chain);

// The passes the loop of a kLoop link takes, from the cells known at its
// test: 0 for a cell known 0; none when they are not known, or when the
// loop never ends (the run then leaves the chain there).
std::optional<uint64_t> KnownPasses(const ChainLink& link, const KnownCells& atEnd);

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_KNOWN_CELLS_H_
