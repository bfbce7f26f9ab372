// A chain's links rewritten with the cells known at them (known_cells.h),
// once its plan is made. Each rewrite leaves every cell, byte and step
// where the links before it left them, so that a run ends at any link in
// exactly the state it ended in before:
//   - a change of a known cell becomes an add of the difference (a set, in
//     effect, that keeps a link of adds on the add-only path); one that
//     adds nothing goes;
//   - a write of a known cell becomes its bytes, and the known writes of a
//     link with no other write between them one byte string (kWriteBytes):
//     a byte string reads no cell, so the cell changes between them may
//     come after it;
//   - a kLoop link whose cell is known becomes kPastLoop: no test, and its
//     fold's passes, known, as cell operations at the link's end, counted in
//     the chain's guard; so does a nested loop all of whose cells are known,
//     its whole run worked out;
//   - a loop entered (kEnter), or an if (kIf), whose cell is known not 0
//     becomes kEntered: no test, and no skip.
// A chain that goes round (kLoopBack) starts its later rounds where the
// round before left the cells it knows at its end, `stride` cells back:
// from nothing known, a round knows at least those, so every round after
// the first may be rewritten with them.
#ifndef HEXDELTA_CORE_KNOWN_REWRITES_H_
#define HEXDELTA_CORE_KNOWN_REWRITES_H_

#include <optional>

#include "core/block_chain.h"

namespace hexdelta {

void UseKnownCells(BlockChain& chain);

// The chain, already rewritten, for the rounds after the first of a chain
// that goes round, when what a round leaves known changes it.
std::optional<BlockChain> LaterRounds(const BlockChain& chain);

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_KNOWN_REWRITES_H_
