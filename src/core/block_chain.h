// Blocks that follow each other, run as one unit. From a block that has run
// often, the chain takes the blocks the run went on to, one link each, as
// long as the way from one to the next is fixed or is one test that usually
// goes the same way:
//   - the straight path (the length limit, a jump that keeps the halt count,
//     a halt mark that counts 1),
//   - an opening bracket whose loop either finds its cell 0 or is folded in
//     place (loop_fold.h), run to its end; then its body is skipped,
//   - a closing bracket whose pop finds the position it found before,
//   - an opening bracket of a loop the blocks do not fold, entered, its
//     entry kept by the chain, so that the pop at the end of its body needs
//     no test, and the test after that pop finding 0: a loop that runs once
//     becomes an if, both of whose ways the chain goes.
// A chain ends before it would come back to its first block: from a block
// near a loop body's end, past the pop, the test and into the body again,
// it is one whole pass of the loop.
// A chain that is the body of a loop the blocks do not fold, from the block
// after its test to that test, and that writes nothing, goes round in one
// go while its test passes.
// The data pointer stays where the chain started: every link's cell
// operations are at offsets from there, so pointer moves become offsets
// across the block edges, and a whole loop body between two tests is one
// piece. One test before the chain covers the steps of all its blocks and
// skips, the breakpoint at its start (no other link starts at one) and the
// tape cells that its blocks and folds touch.
//
// A link that cannot go on as planned (the cell not 0 and no fold, a fold
// that does not end under the cap, another popped position, a second halt
// mark) ends the run there: the state is then exactly the block loop's
// after that link's cell operations, and the block loop runs the end of
// that block itself. Output, reads and everything else land where the
// blocks put them.
#ifndef HEXDELTA_CORE_BLOCK_CHAIN_H_
#define HEXDELTA_CORE_BLOCK_CHAIN_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/cell_op.h"

namespace hexdelta {

struct Block;
struct LoopFold;

// How the run goes from a link to the next one.
enum class LinkKind : uint8_t {
  kLast,      // the chain ends with this block: the block loop runs its end
  kContinue,  // the length limit: the block's next, the halt count 0
  kJump,      // a jump that keeps the halt count: the block's next
  kHaltMark,  // a halt mark that leaves the count at 1: the block's next
  kLoop,      // kOpen: fold the loop to its end if the cell is not 0, then skip
  kPop,       // kClose: the pop must find `popped`; then afterPop
  kEnter,     // kOpen: the cell must not be 0; the entry is pushed, in the chain
  // kOpen of a loop that runs at most once, an if: a cell not 0 enters it
  // as kEnter, its body and test after the pop following; a cell 0 skips
  // its body and goes on at link `afterIf`, where the body's way rejoins.
  kIf,
  kPopEntry,  // kClose: pops what a kEnter of the chain pushed; no test
  // kClose whose pop finds the test of the loop the chain is the body of:
  // the chain's last link, which pushes the entry back when the loop goes
  // round, so the entry stays where it is until then.
  kPopToTest,
  // The last link, that loop's test: a cell not 0 goes round the chain
  // again, from `stride` cells further on, when its test passes there.
  kLoopBack,
  // kOpen of a loop whose cell is known where the chain reaches it, or a
  // nested loop all of whose cells are (known_rewrites.h): no test; its
  // passes, `knownSteps` in all, are the link's last cell operations, then
  // its body is skipped.
  kPastLoop,
  // kEnter of a loop whose cell is known not 0 where the chain reaches it:
  // no test.
  kEntered,
};

// The highest kind: the runner's switch (chain_run.h) leaves out its range
// test on it. NamesLinkKind names every kind, so a kind added without it
// fails the build (-Wswitch), and one added above kLastLinkKind fails the
// assertion below.
inline constexpr LinkKind kLastLinkKind = LinkKind::kEntered;

constexpr bool NamesLinkKind(LinkKind kind) {
  switch (kind) {
    case LinkKind::kLast:
    case LinkKind::kContinue:
    case LinkKind::kJump:
    case LinkKind::kHaltMark:
    case LinkKind::kLoop:
    case LinkKind::kPop:
    case LinkKind::kEnter:
    case LinkKind::kIf:
    case LinkKind::kPopEntry:
    case LinkKind::kPopToTest:
    case LinkKind::kLoopBack:
    case LinkKind::kPastLoop:
    case LinkKind::kEntered:
      return true;
  }
  return false;
}

constexpr bool NoKindAboveTheLast() {
  for (unsigned value = 0; value <= UINT8_MAX; ++value) {
    const auto kind = static_cast<LinkKind>(value);
    if (NamesLinkKind(kind) && kind > kLastLinkKind) return false;
  }
  return true;
}
static_assert(NoKindAboveTheLast(), "kLastLinkKind must be the highest LinkKind");

struct ChainLink {
  Block* block;
  LinkKind kind = LinkKind::kLast;
  uint32_t steps = 0;     // the block's
  int32_t offset = 0;     // data pointer at the block's start, from the chain's
  int32_t endOffset = 0;  // and at its last instruction
  // The link's cell operations in BlockChain::ops: [opsBegin, opsEnd), at
  // offsets from the chain's start.
  uint32_t opsBegin = 0;
  uint32_t opsEnd = 0;
  bool onlyAdds = true;
  // kLoop: the loop's fold (kInPlace; kNested only while the chain is
  // planned) or null when it is not folded; the
  // skip of its body, whole and before any breakpoint.
  const LoopFold* fold = nullptr;
  uint64_t skipSteps = 0;
  // kPastLoop: the steps of its passes, and the most loop stack entries
  // they push at a time (none without passes).
  uint64_t knownSteps = 0;
  uint32_t knownDeepest = 0;
  // Steps of the chain from this link's skip on: a fold runs only when the
  // steps left keep them, so that nothing after it needs a test.
  uint64_t stepsAfter = 0;
  // kPop: the position the pop must find, and whether it keeps the count
  // (so for kPopEntry, whose entry is known).
  int64_t popped = 0;
  bool poppedKeepsHaltCount = false;
  // The entries kEnter links before this one pushed and no kPopEntry has
  // popped, in BlockChain::entries: the loop stack gets them when the run
  // ends at this link. `depth`, for kEnter: how many there are with its own;
  // for kLoop: how many there are around the loop it folds.
  uint32_t entriesBegin = 0;
  uint32_t entriesEnd = 0;
  uint32_t depth = 0;
  uint32_t afterIf = 0;  // kIf
};

struct BlockChain {
  std::vector<ChainLink> links;  // two at least; the last and only it kLast
  std::vector<CellOp> ops;
  std::vector<int64_t> entries;
  std::vector<uint8_t> bytes;  // what kWriteBytes operations write
  // Steps of every block and skip of the chain and of the passes of its
  // kPastLoop links (other fold passes not counted),
  // at least what any way through it takes, or more than any run has when
  // the first block is at a breakpoint.
  uint64_t guardSteps = 0;
  // Cells the blocks and folds may touch, from the chain's start.
  int32_t touchLow = 0;
  int32_t touchHigh = -1;
  bool writes = false;  // some link writes output
  int32_t stride = 0;   // kLoopBack: data pointer moves of one round
  // kLoopBack: the chain that the rounds after the first run, rewritten with
  // the cells a round leaves known for the next (known_rewrites.h); null
  // when that is none.
  const BlockChain* laterRounds = nullptr;
  // Runs of the chain, and those that ended before its last link; a chain
  // that often does is planned again from what the blocks then find.
  uint32_t runs = 0;
  uint32_t shortRuns = 0;
  // Of those, the ones whose test before the chain failed (its cells not
  // all held yet, say): a chain dropped that never passed it did not pay.
  uint32_t failedTests = 0;
};

// Where `link`, a link of `chain` or of its later rounds' chain, stands in
// its chain.
inline size_t LinkIndex(const BlockChain& chain, const ChainLink& link) {
  const ChainLink* const first = chain.links.data();
  const std::less<const ChainLink*> before;
  const bool own = !before(&link, first) && before(&link, first + chain.links.size());
  return static_cast<size_t>(&link - (own ? first : chain.laterRounds->links.data()));
}

// Links of one chain at most, and steps of its blocks, so that its output
// fits the engine's buffer slack as a block's does (kMaxBlockSteps).
inline constexpr size_t kMaxChainLinks = 64;
inline constexpr uint64_t kMaxChainSteps = 1024;
// Plans of one block's chain at most: later plans see more of the ways the
// run has taken.
inline constexpr uint8_t kMaxChainPlans = 16;
// Short runs after which a chain whose runs end early a quarter of the time
// is dropped, to be planned again.
inline constexpr uint32_t kShortRunsToReplan = 64;

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_BLOCK_CHAIN_H_
