#include "core/known_cells.h"

#include <algorithm>
#include <cstddef>

#include "core/loop_fold.h"

namespace hexdelta {
namespace {

KnownCell* Find(KnownCells& known, int32_t offset) {
  const auto cell =
      std::find_if(known.begin(), known.end(),
                   [offset](const KnownCell& c) { return c.offset == offset; });
  return cell == known.end() ? nullptr : &*cell;
}

void Forget(KnownCells& known, int32_t offset) {
  std::erase_if(known, [offset](const KnownCell& c) { return c.offset == offset; });
}

void Know(KnownCells& known, int32_t offset, Cell value) {
  KnownCell* const cell = Find(known, offset);
  if (cell != nullptr) {
    cell->value = value;
  } else {
    known.push_back(KnownCell{offset, value});
  }
}

void AddTo(KnownCells& known, int32_t offset, uint8_t addend) {
  KnownCell* const cell = Find(known, offset);
  if (cell != nullptr) cell->value = static_cast<Cell>(cell->value + addend);
}

// After a kLoop link the way on has its cell at 0: its loop either found
// it so or was folded to its end, and any other way leaves the chain.
void PassLoop(KnownCells& known, const ChainLink& link) {
  if (known.empty()) {
    known.push_back(KnownCell{link.endOffset, 0});
    return;
  }
  if (link.fold != nullptr && link.fold->shape == FoldShape::kNested) {
    const std::optional<KnownNestedRun> run = RunKnownNested(*link.fold, link.endOffset, known);
    for (size_t i = 0; run && i < run->cells.size(); ++i) {
      Know(known, run->low + static_cast<int32_t>(i), run->cells[i]);
    }
    Know(known, link.endOffset, 0);
    return;
  }
  const std::optional<uint64_t> passes = KnownPasses(link, known);
  if (link.fold != nullptr) {
    for (const CellMap& map : link.fold->maps) {
      const int32_t offset = link.endOffset + map.offset;
      KnownCell* const cell = Find(known, offset);
      if (cell == nullptr) continue;
      if (passes) {
        cell->value = AfterPasses(cell->value, map, *passes);
      } else {
        Forget(known, offset);
      }
    }
  }
  Know(known, link.endOffset, 0);
}

}  // namespace

std::optional<Cell> KnownValue(const KnownCells& known, int32_t offset) {
  for (const KnownCell& cell : known) {
    if (cell.offset == offset) return cell.value;
  }
  return std::nullopt;
}

void RunOn(KnownCells& known, const CellOp& op) {
  switch (op.kind) {
    case CellOpKind::kAdd:
      AddTo(known, op.offset, op.addend);
      break;
    case CellOpKind::kChange: {
      KnownCell* const cell = Find(known, op.offset);
      if (cell != nullptr) {
        cell->value = static_cast<Cell>(cell->value * op.multiplier + op.addend);
      } else if (op.multiplier == 0) {
        known.push_back(KnownCell{op.offset, op.addend});
      }
      break;
    }
    case CellOpKind::kAddSpan:
      for (int32_t k = 0; k < op.units; ++k) AddTo(known, op.offset + k, op.addend);
      break;
    case CellOpKind::kWriteNumber:
    case CellOpKind::kWriteChar:
    case CellOpKind::kWriteRepeat:
    case CellOpKind::kWriteBytes:
      break;
  }
}

// Where an if's skip rejoins, only what both ways agree on. The if is
// looked at now: while a chain is planned, its ifs find where they rejoin,
// or become loops entered, after their skips were taken.
void EnterLink(KnownWalk& walk, uint32_t link) {
  for (const std::pair<uint32_t, KnownCells>& skip : walk.skips) {
    const ChainLink& opening = walk.chain.links[skip.first];
    if (opening.kind != LinkKind::kIf || opening.afterIf != link) continue;
    const KnownCells& other = skip.second;
    std::erase_if(walk.known, [&other](const KnownCell& c) {
      return KnownValue(other, c.offset) != c.value;
    });
  }
}

void LeaveLink(KnownWalk& walk, uint32_t link) {
  const ChainLink& l = walk.chain.links[link];
  if (l.kind == LinkKind::kIf) {
    KnownCells skip = walk.known;
    Know(skip, l.endOffset, 0);
    walk.skips.emplace_back(link, std::move(skip));
  } else if (l.kind == LinkKind::kLoop) {
    PassLoop(walk.known, l);
  }
}

std::optional<uint64_t> KnownPasses(const ChainLink& link, const KnownCells& atEnd) {
  const std::optional<Cell> value = KnownValue(atEnd, link.endOffset);
  if (!value) return std::nullopt;
  if (*value == 0) return 0;
  if (link.fold == nullptr || link.fold->shape != FoldShape::kInPlace) return std::nullopt;
  const uint64_t passes = PassesToEnd(*link.fold, *value);
  if (passes == kNoEnd) return std::nullopt;
  return passes;
}

// Passes of a nested loop worked out at plan time at most, as the block
// loop's own bound on one go, and inner passes of each.
constexpr uint32_t kMaxKnownNestedPasses = 4096;
constexpr uint64_t kMaxKnownInnerPasses = uint64_t{1} << 16;

std::optional<KnownNestedRun> RunKnownNested(const LoopFold& fold, int32_t testOffset,
                                             const KnownCells& atTest) {
  // The tested cell is among those the passes work on.
  if (fold.reachLow > 0 || fold.reachHigh < 0) return std::nullopt;
  KnownNestedRun whole{testOffset + fold.reachLow, {}, 0, 0};
  for (int32_t offset = whole.low; offset <= testOffset + fold.reachHigh; ++offset) {
    const std::optional<Cell> value = KnownValue(atTest, offset);
    if (!value) return std::nullopt;
    whole.cells.push_back(*value);
  }
  Cell* const test = whole.cells.data() - fold.reachLow;
  for (uint32_t n = 0; *test != 0; ++n) {
    NestedRun run;
    run.innerPassesLeft = kMaxKnownInnerPasses;
    if (n == kMaxKnownNestedPasses || !RunNestedPass(fold, test, 0, 1, run)) {
      return std::nullopt;
    }
    whole.steps += run.steps;
    whole.deepest = std::max(whole.deepest, static_cast<uint32_t>(run.deepest));
  }
  return whole;
}

std::vector<std::optional<Cell>> KnownBeforeOps(const BlockChain& chain) {
  std::vector<std::optional<Cell>> before(chain.ops.size());
  KnownWalk walk{chain, {}, {}};
  for (uint32_t i = 0; i < chain.links.size(); ++i) {
    EnterLink(walk, i);
    const ChainLink& link = chain.links[i];
    for (uint32_t o = link.opsBegin; o < link.opsEnd; ++o) {
      const CellOp& op = chain.ops[o];
      if (op.kind != CellOpKind::kWriteBytes)
        before[o] = KnownValue(walk.known, op.offset);
      RunOn(walk.known, op);
    }
    LeaveLink(walk, i);
  }
  return before;
}

}  // namespace hexdelta
