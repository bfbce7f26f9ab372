#include "core/known_cells.h"

#include <utility>

#include "core/loop_fold.h"

namespace hexdelta {
namespace {

void AddTo(KnownCells& known, int32_t offset, uint8_t addend) {
  const auto cell = known.find(offset);
  if (cell != known.end()) cell->second = static_cast<Cell>(cell->second + addend);
}

void RunOn(KnownCells& known, const CellOp& op) {
  switch (op.kind) {
    case CellOpKind::kAdd:
      AddTo(known, op.offset, op.addend);
      break;
    case CellOpKind::kChange: {
      const auto cell = known.find(op.offset);
      if (cell != known.end()) {
        cell->second = static_cast<Cell>(cell->second * op.multiplier + op.addend);
      } else if (op.multiplier == 0) {
        known[op.offset] = op.addend;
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

// After a kLoop link the way on has its cell at 0: its loop either found
// it so or was folded to its end, and any other way leaves the chain.
void PassLoop(KnownCells& known, const ChainLink& link) {
  const std::optional<uint64_t> passes = KnownPasses(link, known);
  if (link.fold != nullptr) {
    for (const CellMap& map : link.fold->maps) {
      const auto cell = known.find(link.endOffset + map.offset);
      if (cell == known.end()) continue;
      if (passes) {
        cell->second = AfterPasses(cell->second, map, *passes);
      } else {
        known.erase(cell);
      }
    }
  }
  known[link.endOffset] = 0;
}

// Only what both ways agree on.
void KeepCommon(KnownCells& known, const KnownCells& other) {
  for (auto cell = known.begin(); cell != known.end();) {
    const auto same = other.find(cell->first);
    if (same == other.end() || same->second != cell->second) {
      cell = known.erase(cell);
    } else {
      ++cell;
    }
  }
}

}  // namespace

std::optional<uint64_t> KnownPasses(const ChainLink& link, const KnownCells& atEnd) {
  const auto cell = atEnd.find(link.endOffset);
  if (cell == atEnd.end()) return std::nullopt;
  if (cell->second == 0) return 0;
  if (link.fold == nullptr) return std::nullopt;
  const uint64_t passes = PassesToEnd(*link.fold, cell->second);
  if (passes == kNoEnd) return std::nullopt;
  return passes;
}

ChainKnowledge FindKnownCells(const BlockChain& chain) {
  ChainKnowledge knowledge;
  knowledge.beforeOp.resize(chain.ops.size());
  knowledge.atEnd.resize(chain.links.size());
  // What the skips of ifs know, by the link they go on at.
  std::multimap<uint32_t, KnownCells> skips;
  KnownCells known;
  for (uint32_t i = 0; i < chain.links.size(); ++i) {
    const ChainLink& link = chain.links[i];
    const auto [first, last] = skips.equal_range(i);
    for (auto skip = first; skip != last; ++skip) KeepCommon(known, skip->second);
    for (uint32_t o = link.opsBegin; o < link.opsEnd; ++o) {
      const CellOp& op = chain.ops[o];
      const auto cell = known.find(op.offset);
      if (op.kind != CellOpKind::kWriteBytes && cell != known.end()) {
        knowledge.beforeOp[o] = cell->second;
      }
      RunOn(known, op);
    }
    knowledge.atEnd[i] = known;
    if (link.kind == LinkKind::kIf) {
      KnownCells skip = known;
      skip[link.endOffset] = 0;
      skips.emplace(link.afterIf, std::move(skip));
    } else if (link.kind == LinkKind::kLoop) {
      PassLoop(known, link);
    }
  }
  return knowledge;
}

}  // namespace hexdelta
