#include "core/chain_plan.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/known_cells.h"
#include "core/known_rewrites.h"
#include "core/loop_fold.h"

namespace hexdelta {
namespace {

static_assert(kMaxChainSteps <= kMaxBlockSteps, "a chain's output fits as a block's does");

void TouchRange(BlockChain& chain, int64_t low, int64_t high) {
  if (chain.touchLow > chain.touchHigh) {
    chain.touchLow = static_cast<int32_t>(low);
    chain.touchHigh = static_cast<int32_t>(high);
    return;
  }
  chain.touchLow = std::min(chain.touchLow, static_cast<int32_t>(low));
  chain.touchHigh = std::max(chain.touchHigh, static_cast<int32_t>(high));
}

// The block's cell operations moved to offsets from the chain's start.
void TakeBlock(BlockChain& chain, ChainLink& link, const Block& b) {
  link.steps = b.steps;
  link.endOffset = link.offset + b.endOffset;
  link.opsBegin = static_cast<uint32_t>(chain.ops.size());
  for (CellOp op : b.ops) {
    op.offset += link.offset;
    chain.ops.push_back(op);
  }
  link.opsEnd = static_cast<uint32_t>(chain.ops.size());
  link.onlyAdds = b.onlyAdds;
  chain.writes = chain.writes || b.writes;
  if (b.touchLow <= b.touchHigh) {
    TouchRange(chain, link.offset + b.touchLow, link.offset + b.touchHigh);
  }
}

// A loop the chain goes past: one folded in place, which always ends, one
// that has only found its cell 0 so far, or one the blocks do not fold at
// its test again after a pop of the chain's own entry; its skip whole.
bool SkipsWhole(const Block& b);

// A loop whose fold was planned and found none: the blocks run its passes.
bool NotFolded(const Block& b) {
  return b.unfolded || (b.fold != nullptr && b.fold->shape == FoldShape::kNone);
}

bool GoesPastLoop(const Block& b, bool again) {
  const bool folded = b.fold != nullptr && b.fold->shape == FoldShape::kInPlace;
  return (folded || b.fold == nullptr || (again && NotFolded(b))) && SkipsWhole(b);
}

// Where the chain's planning stands: the entries its kEnter links pushed,
// and whether the block now planned is a loop's test after such a pop.
// An if whose body the chain is in: its kIf link, the block both its ways
// lead to, and the depth of its entry.
struct OpenIf {
  size_t link;
  const Block* join;
  size_t depth;
};

struct ChainPlanning {
  DecodedProgram& decoded;
  BlockChain& chain;
  const Block& first;
  std::vector<int64_t> entries;
  bool afterOwnPop = false;
  std::vector<const Block*> entered;  // by kEnter and kIf links
  std::vector<OpenIf> ifs;
  bool closesIf = false;  // the pop just planned is that of the innermost if
  // The cells known so far, at the end of the block now planned: a guide
  // only, since every way the chain takes on from them is tested as it runs.
  KnownWalk walk;
};

// An if that the chain cannot close becomes a loop it enters.
void GiveUpIf(ChainPlanning& p) {
  const size_t at = p.ifs.back().link;
  if (at < p.chain.links.size() && p.chain.links[at].kind == LinkKind::kIf) {
    p.chain.links[at].kind = LinkKind::kEnter;
  }
  p.ifs.pop_back();
}

// The test after an if's pop finds 0 and goes on where the if's skip does,
// with the data pointer where the skip leaves it.
void CloseIf(ChainPlanning& p, const Block* join, int32_t endOffset) {
  const ChainLink& opening = p.chain.links[p.ifs.back().link];
  if (join != p.ifs.back().join || endOffset != opening.endOffset) {
    GiveUpIf(p);
    return;
  }
  p.chain.links[p.ifs.back().link].afterIf = static_cast<uint32_t>(p.chain.links.size() + 1);
  p.ifs.pop_back();
}

// The block a pop of `target` leads to from `b`, as the engine finds it.
Block* AfterPopOf(DecodedProgram& decoded, const Block& b, int64_t target) {
  const int64_t length = decoded.program->codeLength;
  return FindBlock(decoded,
                   WrapPosition(WrapPosition(target, length) + DirectionStep(b.endDirection),
                                length),
                   b.endDirection, b.endNibble);
}

bool SkipsWhole(const Block& b) {
  return b.skipPlanned && b.skipWhole && b.afterSkip != nullptr;
}

Block* LinkOnOpen(ChainPlanning& p, ChainLink& link, Block& b, bool again) {
  const bool closesIf = p.closesIf;
  p.closesIf = false;
  // A loop the chain has been round once whose cell is known not 0 again:
  // its body once more, unrolled, as far as the chain's bounds let it.
  const std::optional<Cell> value = KnownValue(p.walk.known, link.endOffset);
  const bool knownZero = value && *value == 0;
  const bool knownNotZero = value && *value != 0;
  const bool unroll =
      again && knownNotZero && NotFolded(b) && b.next != nullptr && b.next != &p.first;
  // A nested loop whose cells are all known is worked out whole.
  const bool nestedKnown = knownNotZero && b.fold != nullptr &&
                           b.fold->shape == FoldShape::kNested && SkipsWhole(b) &&
                           RunKnownNested(*b.fold, link.endOffset, p.walk.known);
  // A loop whose cell is known 0 is never entered, whatever its fold.
  const bool past =
      knownZero ? SkipsWhole(b) : nestedKnown || (!unroll && GoesPastLoop(b, again));
  const bool folded = b.fold != nullptr && b.fold->shape == FoldShape::kInPlace;
  // Where the run always leaves the chain, it ends there: a cell known 0
  // and a skip not planned, or known not 0 and a loop gone past that no
  // fold ends.
  const bool leaves =
      (knownZero && !past) ||
      (knownNotZero && past && !nestedKnown &&
       (!folded || PassesToEnd(*b.fold, *value) == kNoEnd));
  if (closesIf) {
    if (past && !leaves) {
      CloseIf(p, b.afterSkip, link.endOffset);
    } else {
      GiveUpIf(p);
    }
  }
  if (leaves) return nullptr;
  // After a pop it may be the test of the loop the chain started in, near
  // its body's end: the chain goes on with the loop's next pass, up to the
  // chain's first block again.
  const bool canEnter =
      unroll || (NotFolded(b) && b.next != nullptr && b.next != &p.first &&
                 std::find(p.entered.begin(), p.entered.end(), &b) == p.entered.end());
  if (past) {
    link.kind = LinkKind::kLoop;
    link.depth = static_cast<uint32_t>(p.entries.size());
    link.skipSteps = b.skip.length;
    link.fold = folded || nestedKnown ? b.fold : nullptr;
    return b.afterSkip;
  }
  // The test of a loop the chain is in, or has entered, closes it: the
  // chain would run that loop's body again.
  if (!canEnter) return nullptr;
  p.entered.push_back(&b);
  link.kind = LinkKind::kEnter;
  p.entries.push_back(b.endPosition);
  link.depth = static_cast<uint32_t>(p.entries.size());
  // A cell known not 0 never takes an if's skip.
  if (SkipsWhole(b) && !unroll && !knownNotZero) {
    link.kind = LinkKind::kIf;
    link.skipSteps = b.skip.length;
    p.ifs.push_back(OpenIf{p.chain.links.size(), b.afterSkip, p.entries.size()});
  }
  return b.next;
}

Block* LinkOnClose(ChainPlanning& p, ChainLink& link, Block& b) {
  if (!p.entries.empty()) {
    link.kind = LinkKind::kPopEntry;
    link.popped = p.entries.back();
    link.poppedKeepsHaltCount = HaltMarkAt(*p.decoded.program, link.popped, b.endPrevious);
    p.closesIf = !p.ifs.empty() && p.ifs.back().depth == p.entries.size();
    p.entries.pop_back();
    p.afterOwnPop = true;
    return AfterPopOf(p.decoded, b, link.popped);
  }
  if (b.afterPop == nullptr) return nullptr;
  link.kind = LinkKind::kPop;
  link.popped = b.poppedPosition;
  link.poppedKeepsHaltCount = b.poppedKeepsHaltCount;
  return b.afterPop;
}

// The way from `b` to the block the run has gone on to from it, set in
// `link`; null when the chain ends with `b`.
Block* LinkOn(ChainPlanning& p, ChainLink& link, Block& b) {
  const bool again = p.afterOwnPop;
  p.afterOwnPop = false;
  // Only a jump may lie between an if's pop and its test.
  if (p.closesIf && b.end != BlockEnd::kOpen && b.end != BlockEnd::kJump) {
    p.closesIf = false;
    GiveUpIf(p);
  }
  switch (b.end) {
    case BlockEnd::kContinue:
      link.kind = LinkKind::kContinue;
      return b.next;
    case BlockEnd::kJump:
      link.kind = LinkKind::kJump;
      p.afterOwnPop = again;
      return b.next;
    case BlockEnd::kHaltMark:
      link.kind = LinkKind::kHaltMark;
      return b.next;
    case BlockEnd::kOpen:
      return LinkOnOpen(p, link, b, again);
    case BlockEnd::kClose:
      return LinkOnClose(p, link, b);
    case BlockEnd::kRead:
      return nullptr;
  }
  return nullptr;
}

// The link as the chain's last: the block loop runs its end.
ChainLink EndLink(const ChainLink& planned) {
  ChainLink link = planned;
  link.kind = LinkKind::kLast;
  link.fold = nullptr;
  link.skipSteps = 0;
  return link;
}

// A chain that ends at the test of the loop it is the body of, found by the
// pop just before it, goes round itself; only for a loop the blocks do not
// fold, else the fold would run where the chain goes round, and one that
// writes nothing: the engine hands output on and shows it to a signal
// between the chain's runs.
void MakeLoopBack(BlockChain& chain, const Block& first) {
  ChainLink& test = chain.links.back();
  ChainLink& pop = chain.links[chain.links.size() - 2];
  const Block& t = *test.block;
  if (chain.writes || t.end != BlockEnd::kOpen || !NotFolded(t) || t.next != &first ||
      pop.kind != LinkKind::kPop || pop.popped != t.endPosition ||
      test.entriesBegin != test.entriesEnd) {
    return;
  }
  pop.kind = LinkKind::kPopToTest;
  test.kind = LinkKind::kLoopBack;
  chain.stride = test.endOffset;
}

// The steps after each link's skip, and the guard: every block, skip and
// known pass of the chain, or more than any run has when its first block
// is at a breakpoint.
void CountSteps(BlockChain& chain, bool atBreakpoint) {
  uint64_t after = 0;
  for (auto link = chain.links.rbegin(); link != chain.links.rend(); ++link) {
    after += link->skipSteps + link->knownSteps;
    link->stepsAfter = after;
    after += link->steps;
  }
  chain.guardSteps = atBreakpoint ? UINT64_MAX : after;
}

}  // namespace

BlockChain* PlanChain(DecodedProgram& decoded, Block& first) {
  BlockChain chain;
  ChainPlanning planning{decoded, chain, first, {}, false, {}, {}, false, {chain, {}, {}}};
  Block* b = &first;
  uint64_t blockSteps = 0;
  int32_t offset = 0;
  for (;;) {
    ChainLink link{b};
    link.offset = offset;
    TakeBlock(chain, link, *b);
    // The entries before the link's end: its own push or pop comes after.
    link.entriesBegin = static_cast<uint32_t>(chain.entries.size());
    chain.entries.insert(chain.entries.end(), planning.entries.begin(),
                         planning.entries.end());
    link.entriesEnd = static_cast<uint32_t>(chain.entries.size());
    const auto index = static_cast<uint32_t>(chain.links.size());
    EnterLink(planning.walk, index);
    for (uint32_t o = link.opsBegin; o < link.opsEnd; ++o) {
      RunOn(planning.walk.known, chain.ops[o]);
    }
    blockSteps += b->steps;
    Block* const next = LinkOn(planning, link, *b);
    if (next == nullptr || next == &first || next->atBreakpoint ||
        chain.links.size() + 2 > kMaxChainLinks ||
        blockSteps + next->steps > kMaxChainSteps) {
      link = EndLink(link);
      chain.links.push_back(link);
      break;
    }
    if (link.fold != nullptr && link.fold->shape == FoldShape::kNested) {
      TouchRange(chain, link.endOffset + link.fold->reachLow,
                 link.endOffset + link.fold->reachHigh);
    } else if (link.fold != nullptr) {
      TouchRange(chain, link.endOffset + link.fold->touchLow,
                 link.endOffset + link.fold->touchHigh);
    }
    chain.links.push_back(link);
    LeaveLink(planning.walk, index);
    offset = link.endOffset;
    b = next;
  }
  while (!planning.ifs.empty()) GiveUpIf(planning);
  // An if whose way on is past the chain's end is entered or ends it.
  for (ChainLink& link : chain.links) {
    if (link.kind == LinkKind::kIf && link.afterIf >= chain.links.size()) {
      link.kind = LinkKind::kEnter;
    }
  }
  if (chain.links.size() < 2) return nullptr;
  MakeLoopBack(chain, first);
  UseKnownCells(chain);
  std::optional<BlockChain> rounds = LaterRounds(chain);
  CountSteps(chain, first.atBreakpoint);
  if (rounds) {
    CountSteps(*rounds, first.atBreakpoint);
    chain.laterRounds = &decoded.chains.emplace_back(std::move(*rounds));
  }
  return &decoded.chains.emplace_back(std::move(chain));
}

}  // namespace hexdelta
