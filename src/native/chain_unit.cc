/*
 * Decides whether a planned chain can be compiled as one unit, and lists the blocks it covers.
 * UnitChain asks PlanChain for a plan and passes it to RunsAsUnit, which rejects the whole chain
 * if one link fails LinkRunsInUnit. The pointer returned is PlanChain's own, not a copy.
 */
#include "native/chain_unit.h"

#include <algorithm>
#include <cstdint>

#include "core/chain_plan.h"
#include "core/loop_fold.h"
#include "native/x86_fold.h"

namespace hexdelta {
namespace {

// Steps the unit's code takes as immediates.
constexpr uint64_t kMostImmediate = uint64_t{1} << 31;

bool LinkRunsInUnit(const ChainLink& link) {
  // x86 sign-extends 32-bit immediates, so 2^31 - 1 is the largest count that stays positive. The
  // two step counts are tested as a sum because the emitter subtracts them in one instruction for
  // kPastLoop.
  if (link.skipSteps + link.knownSteps >= kMostImmediate ||
      link.stepsAfter >= kMostImmediate || link.knownDeepest >= kMostImmediate) {
    return false;
  }
  switch (link.kind) {
    case LinkKind::kLast:
    case LinkKind::kContinue:
    case LinkKind::kJump:
    case LinkKind::kHaltMark:
    case LinkKind::kEnter:
    case LinkKind::kEntered:
    case LinkKind::kPop:
    case LinkKind::kPopEntry:
    case LinkKind::kPastLoop:
    case LinkKind::kIf:
      return true;
    case LinkKind::kLoop:
      // A fold the code cannot run would leave the unit at every pass.
      return link.fold == nullptr ||
             (link.fold->shape == FoldShape::kInPlace && FoldRunsNative(*link.fold));
    case LinkKind::kPopToTest:
    case LinkKind::kLoopBack:
      break;
  }
  return false;
}

}  // namespace

bool RunsAsUnit(const BlockChain& chain) {
  return chain.guardSteps < kMostImmediate &&
         std::all_of(chain.links.begin(), chain.links.end(), LinkRunsInUnit);
}

const BlockChain* UnitChain(DecodedProgram& decoded, Block& hot) {
  const BlockChain* const chain = PlanChain(decoded, hot);
  return chain != nullptr && RunsAsUnit(*chain) ? chain : nullptr;
}

std::vector<Block*> UnitBlocks(const BlockChain& unit) {
  std::vector<Block*> blocks;
  for (const ChainLink& link : unit.links) {
    // Two links may name the same block; its first place in the chain is kept.
    if (std::find(blocks.begin(), blocks.end(), link.block) == blocks.end()) {
      blocks.push_back(link.block);
    }
  }
  return blocks;
}

}  // namespace hexdelta
