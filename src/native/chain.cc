/*
 * Grows a list of blocks to compile together, starting from one hot block. ChooseChain seeds the
 * list with `hot` and the caller's blocks, then reads it by index while KnownSuccessors supplies
 * candidates for its tail. Joins filters each candidate, and kMaxChainBlocks bounds the result.
 */
#include "native/chain.h"

#include <algorithm>

namespace hexdelta {

bool CanCompile(const Block& b) { return !b.atBreakpoint; }

std::vector<Block*> KnownSuccessors(const Block& b) {
  switch (b.end) {
    case BlockEnd::kOpen:
      return {b.next, b.skipWhole ? b.afterSkip : nullptr};
    case BlockEnd::kClose:
      return {b.afterPop};
    case BlockEnd::kJump:
    case BlockEnd::kRead:
    case BlockEnd::kContinue:
    case BlockEnd::kHaltMark:
      return {b.next};
  }
  return {};
}

namespace {

// Whether `next` joins the chain.
bool Joins(const std::vector<Block*>& chain, const Block* next) {
  return next != nullptr && next->native == nullptr && CanCompile(*next) &&
         std::find(chain.begin(), chain.end(), next) == chain.end();
}

}  // namespace

std::vector<Block*> ChooseChain(Block& hot, const std::vector<Block*>& along) {
  std::vector<Block*> chain{&hot};
  for (Block* b : along) {
    if (chain.size() == kMaxChainBlocks) return chain;
    if (Joins(chain, b)) chain.push_back(b);
  }
  // The list is its own breadth-first queue: blocks pushed here are visited later in the same
  // loop. An index stays valid when push_back reallocates, where an iterator would not.
  for (size_t i = 0; i < chain.size() && chain.size() < kMaxChainBlocks; ++i) {
    for (Block* next : KnownSuccessors(*chain[i])) {
      if (!Joins(chain, next)) continue;
      chain.push_back(next);
      if (chain.size() == kMaxChainBlocks) break;
    }
  }
  return chain;
}

}  // namespace hexdelta
