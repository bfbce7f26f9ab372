// A chain (block_chain.h) run link by link, once its one test has passed.
#ifndef HEXDELTA_CORE_CHAIN_RUN_H_
#define HEXDELTA_CORE_CHAIN_RUN_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/block_chain.h"
#include "core/cell_ops.h"
#include "core/loop_fold.h"

namespace hexdelta {

// The engine's state that a chain reads and moves. `base` is the cell at
// the data pointer where the chain starts; `low` and `high` bound the held
// cells, `high` one past the last.
struct ChainRun {
  Cell* base;
  const Cell* low;
  const Cell* high;
  uint64_t stepsLeft;
  int32_t haltCount;
  uint8_t* cursor;
  size_t deepestStack;
};

// Goes from the link, whose cell operations have run, to the next one as
// the block loop would: that link, or null, with nothing changed, when the
// way is not the one planned. kLoopBack is the chain's to take.
[[gnu::always_inline]] inline const ChainLink* TakeLink(const ChainLink* links,
                                                        const ChainLink& link,
                                                        ChainRun& run,
                                                        std::vector<int64_t>& stack) {
  const ChainLink* const next = &link + 1;
  // A plan makes no other kind (block_chain.h): the switch then needs no
  // range test (callgrind: 0.6% to 0.9% of the real programs' instructions).
  if (link.kind > kLastLinkKind) __builtin_unreachable();
  switch (link.kind) {
    case LinkKind::kLast:
    case LinkKind::kLoopBack:
      return nullptr;
    case LinkKind::kContinue:
      run.haltCount = 0;
      return next;
    case LinkKind::kJump:
      return next;
    case LinkKind::kHaltMark: {
      const int32_t count = (link.steps == 1 ? run.haltCount : 0) + 1;
      if (count >= 2) return nullptr;
      run.haltCount = count;
      return next;
    }
    case LinkKind::kLoop: {
      Cell* const test = run.base + link.endOffset;
      if (*test != 0) {
        if (link.fold == nullptr) return nullptr;
        const LoopFold& fold = *link.fold;
        const uint64_t passes = PassesToEnd(fold, *test);
        if (passes == kNoEnd || passes * fold.passSteps > run.stepsLeft - link.stepsAfter) {
          return nullptr;
        }
        RunPasses(fold, test, passes);
        run.stepsLeft -= passes * fold.passSteps;
        run.deepestStack = std::max(run.deepestStack, stack.size() + link.depth + 1);
      }
      run.stepsLeft -= link.skipSteps;
      run.haltCount = 0;
      return next;
    }
    case LinkKind::kPastLoop:
      if (link.knownDeepest != 0) {
        run.deepestStack =
            std::max(run.deepestStack, stack.size() + link.depth + link.knownDeepest);
      }
      run.stepsLeft -= link.skipSteps + link.knownSteps;
      run.haltCount = 0;
      return next;
    case LinkKind::kIf:
      if (run.base[link.endOffset] == 0) {
        run.stepsLeft -= link.skipSteps;
        run.haltCount = 0;
        return links + link.afterIf;
      }
      [[fallthrough]];
    case LinkKind::kEnter:
      if (run.base[link.endOffset] == 0) return nullptr;
      [[fallthrough]];
    case LinkKind::kEntered:
      run.haltCount = 0;
      run.deepestStack = std::max(run.deepestStack, stack.size() + link.depth);
      return next;
    case LinkKind::kPop: {
      // An empty stack pops 0.
      const int64_t target = stack.empty() ? 0 : stack.back();
      if (target != link.popped) return nullptr;
      if (!stack.empty()) stack.pop_back();
      if (!link.poppedKeepsHaltCount || link.steps != 1) run.haltCount = 0;
      return next;
    }
    case LinkKind::kPopEntry:
      if (!link.poppedKeepsHaltCount || link.steps != 1) run.haltCount = 0;
      return next;
    case LinkKind::kPopToTest:
      if (stack.empty() || stack.back() != link.popped) return nullptr;
      if (!link.poppedKeepsHaltCount || link.steps != 1) run.haltCount = 0;
      return next;
  }
  return nullptr;
}

// At a kLoopBack link: whether the chain goes round again, its test passed
// from `stride` cells on, and then from there; `chain` is the one that runs
// that round. Else the pop that kPopToTest left is made, and the block loop
// runs the test's end.
[[gnu::always_inline]] inline bool GoRound(const BlockChain& chain, const ChainLink& test,
                                           ChainRun& run, std::vector<int64_t>& stack) {
  Cell* const next = run.base + chain.stride;
  if (next[test.endOffset - chain.stride] != 0 && run.stepsLeft >= chain.guardSteps &&
      next + chain.touchLow >= run.low && next + chain.touchHigh < run.high) {
    run.base = next;
    run.haltCount = 0;
    return true;
  }
  stack.pop_back();
  return false;
}

// Runs the chain's links from the first, round again for a loop's body
// (the later rounds' chain has the same entries and writes nothing);
// returns the one whose block's end the block loop runs next: the last, or
// the first whose way on is not the one planned. `base` has moved by the
// rounds' strides.
[[gnu::always_inline]] inline const ChainLink& RunChain(const BlockChain& chain,
                                                        ChainRun& run,
                                                        std::vector<int64_t>& stack) {
  const BlockChain& rounds = chain.laterRounds != nullptr ? *chain.laterRounds : chain;
  const CellOp* ops = chain.ops.data();
  const ChainLink* links = chain.links.data();
  const ChainLink* link = links;
  for (;;) {
    if (link->onlyAdds) {
      RunAdds(run.base, ops + link->opsBegin, ops + link->opsEnd);
    } else {
      RunCellOps(run.base, ops + link->opsBegin, ops + link->opsEnd, run.cursor,
                 chain.bytes.data());
    }
    run.stepsLeft -= link->steps;
    const ChainLink* const next = TakeLink(links, *link, run, stack);
    if (next != nullptr) {
      link = next;
      continue;
    }
    if (link->kind == LinkKind::kLoopBack && GoRound(rounds, *link, run, stack)) {
      ops = rounds.ops.data();
      links = rounds.links.data();
      link = links;
      continue;
    }
    // The entries the chain keeps go to the stack, for the block loop; most
    // often one, which a push takes without the range insert's call.
    const uint32_t kept = link->entriesEnd - link->entriesBegin;
    if (kept == 1) {
      stack.push_back(chain.entries[link->entriesBegin]);
    } else if (kept != 0) {
      stack.insert(stack.end(),
                   chain.entries.begin() + static_cast<ptrdiff_t>(link->entriesBegin),
                   chain.entries.begin() + static_cast<ptrdiff_t>(link->entriesEnd));
    }
    return *link;
  }
}

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_CHAIN_RUN_H_
