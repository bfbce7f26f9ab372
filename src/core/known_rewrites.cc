#include "core/known_rewrites.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/cell_ops.h"
#include "core/known_cells.h"
#include "core/loop_fold.h"

namespace hexdelta {
namespace {

// A link's operations made anew, from `begin` on in `ops`; `lastWrite` is
// the last write among them.
struct LinkRewrite {
  std::vector<CellOp>& ops;
  std::vector<uint8_t>& bytes;
  size_t begin;
  std::optional<size_t> lastWrite;
};

bool Touches(const CellOp& op, int32_t offset) {
  if (op.kind == CellOpKind::kWriteBytes) return false;
  if (op.kind == CellOpKind::kAddSpan) {
    return offset >= op.offset && offset - op.offset < op.units;
  }
  return op.offset == offset;
}

// An add joins the link's last add to its cell when no operation between
// them reads or changes that cell; one that comes to nothing goes.
void Add(LinkRewrite& r, int32_t offset, uint8_t addend) {
  if (addend == 0) return;
  for (size_t i = r.ops.size(); i > r.begin; --i) {
    CellOp& op = r.ops[i - 1];
    if (!Touches(op, offset)) continue;
    if (op.kind != CellOpKind::kAdd) break;
    op.addend = static_cast<uint8_t>(op.addend + addend);
    if (op.addend == 0) {
      r.ops.erase(r.ops.begin() + static_cast<ptrdiff_t>(i - 1));
      if (r.lastWrite && *r.lastWrite > i - 1) --*r.lastWrite;
    }
    return;
  }
  r.ops.push_back(CellOp{offset, CellOpKind::kAdd, 1, addend});
}

void AppendText(std::vector<uint8_t>& bytes, CellOpKind write, Cell value) {
  const CellText& text = TextOf(write, value);
  bytes.insert(bytes.end(), text.bytes.begin(), text.bytes.begin() + text.size);
}

// The bytes the write puts out for a cell of `value`, at the end of the
// link's last byte string when no other write came after that one.
void WriteKnown(LinkRewrite& r, const CellOp& op, Cell value) {
  const size_t from = r.bytes.size();
  if (op.kind == CellOpKind::kWriteRepeat) {
    for (uint32_t i = 0; i < op.units; ++i) {
      AppendText(r.bytes, op.unitFirst, value);
      if (op.unitSecond != CellOpKind::kAdd) AppendText(r.bytes, op.unitSecond, value);
    }
  } else {
    AppendText(r.bytes, op.kind, value);
  }
  const auto size = static_cast<uint16_t>(r.bytes.size() - from);
  if (r.lastWrite && r.ops[*r.lastWrite].kind == CellOpKind::kWriteBytes) {
    r.ops[*r.lastWrite].units = static_cast<uint16_t>(r.ops[*r.lastWrite].units + size);
    return;
  }
  CellOp bytes{static_cast<int32_t>(from), CellOpKind::kWriteBytes};
  bytes.units = size;
  r.lastWrite = r.ops.size();
  r.ops.push_back(bytes);
}

bool IsWrite(CellOpKind kind) {
  return kind == CellOpKind::kWriteNumber || kind == CellOpKind::kWriteChar ||
         kind == CellOpKind::kWriteRepeat || kind == CellOpKind::kWriteBytes;
}

void Rewrite(LinkRewrite& r, const CellOp& op, std::optional<Cell> value) {
  // A block's adds to cells not known have no add of the link to join:
  // the block made one of each run of changes.
  if (op.kind == CellOpKind::kAdd && !value) {
    r.ops.push_back(op);
  } else if (op.kind == CellOpKind::kAdd) {
    Add(r, op.offset, op.addend);
  } else if (value && op.kind == CellOpKind::kChange) {
    Add(r, op.offset, static_cast<uint8_t>(*value * op.multiplier + op.addend - *value));
  } else if (value && IsWrite(op.kind) && op.kind != CellOpKind::kWriteBytes) {
    WriteKnown(r, op, *value);
  } else {
    if (IsWrite(op.kind)) r.lastWrite = r.ops.size();
    r.ops.push_back(op);
  }
}

// The loop's passes, known, on its cells: an add of the difference for a
// cell known at the test, else the passes' map composed into one.
void RunPassesAtEnd(LinkRewrite& r, const ChainLink& link, const KnownCells& atEnd,
                    uint64_t passes) {
  for (const CellMap& map : link.fold->maps) {
    const int32_t offset = link.endOffset + map.offset;
    const std::optional<Cell> value = KnownValue(atEnd, offset);
    if (value) {
      Add(r, offset, static_cast<uint8_t>(AfterPasses(*value, map, passes) - *value));
      continue;
    }
    const uint8_t addend = AfterPasses(0, map, passes);
    const auto multiplier = static_cast<uint8_t>(AfterPasses(1, map, passes) - addend);
    if (multiplier == 1) {
      Add(r, offset, addend);
    } else {
      r.ops.push_back(CellOp{offset, CellOpKind::kChange, multiplier, addend});
    }
  }
}

// A nested loop's whole run on its cells, all known at its test: an add of
// the difference for each.
void RunWholeAtEnd(LinkRewrite& r, const KnownNestedRun& whole, const KnownCells& atTest) {
  for (size_t i = 0; i < whole.cells.size(); ++i) {
    const int32_t offset = whole.low + static_cast<int32_t>(i);
    const Cell before = KnownValue(atTest, offset).value_or(0);
    Add(r, offset, static_cast<uint8_t>(whole.cells[i] - before));
  }
}

// The chain rewritten from the cells known where it starts.
void RewriteFrom(BlockChain& chain, KnownCells start) {
  std::vector<CellOp> ops;
  ops.reserve(chain.ops.size());
  KnownWalk walk{chain, std::move(start), {}};
  for (uint32_t i = 0; i < chain.links.size(); ++i) {
    ChainLink& link = chain.links[i];
    EnterLink(walk, i);
    const auto begin = static_cast<uint32_t>(ops.size());
    LinkRewrite r{ops, chain.bytes, begin, std::nullopt};
    for (uint32_t o = link.opsBegin; o < link.opsEnd; ++o) {
      const CellOp& op = chain.ops[o];
      Rewrite(r, op, KnownValue(walk.known, op.offset));
      RunOn(walk.known, op);
    }
    if (link.kind == LinkKind::kEnter || link.kind == LinkKind::kIf) {
      const std::optional<Cell> value = KnownValue(walk.known, link.endOffset);
      if (value && *value != 0) {
        link.kind = LinkKind::kEntered;
        link.skipSteps = 0;
      }
    }
    const std::optional<uint64_t> passes =
        link.kind == LinkKind::kLoop ? KnownPasses(link, walk.known) : std::nullopt;
    if (passes && *passes != 0) RunPassesAtEnd(r, link, walk.known, *passes);
    const bool nested = link.kind == LinkKind::kLoop && link.fold != nullptr &&
                        link.fold->shape == FoldShape::kNested;
    const std::optional<KnownNestedRun> whole =
        nested && !passes ? RunKnownNested(*link.fold, link.endOffset, walk.known)
                          : std::nullopt;
    if (whole) RunWholeAtEnd(r, *whole, walk.known);
    LeaveLink(walk, i);
    if (passes && *passes != 0) {
      link.knownSteps = *passes * link.fold->passSteps;
      link.knownDeepest = 1;
    }
    if (whole) {
      link.knownSteps = whole->steps;
      link.knownDeepest = whole->deepest;
    }
    if (passes || whole) link.kind = LinkKind::kPastLoop;
    // The runner folds in place only: a nested loop not worked out here
    // leaves the chain unless its cell is 0.
    if (passes || whole || nested) link.fold = nullptr;
    link.opsBegin = begin;
    link.opsEnd = static_cast<uint32_t>(ops.size());
    link.onlyAdds =
        std::all_of(ops.begin() + static_cast<ptrdiff_t>(begin), ops.end(),
                    [](const CellOp& op) { return op.kind == CellOpKind::kAdd; });
  }
  chain.ops = std::move(ops);
}

// The cells known after the last link's operations, where a round ends.
KnownCells KnownAtEnd(const BlockChain& chain) {
  KnownWalk walk{chain, {}, {}};
  for (uint32_t i = 0; i < chain.links.size(); ++i) {
    EnterLink(walk, i);
    const ChainLink& link = chain.links[i];
    for (uint32_t o = link.opsBegin; o < link.opsEnd; ++o)
      RunOn(walk.known, chain.ops[o]);
    if (i + 1 < chain.links.size()) LeaveLink(walk, i);
  }
  return walk.known;
}

bool SameOp(const CellOp& a, const CellOp& b) {
  return a.offset == b.offset && a.kind == b.kind && a.multiplier == b.multiplier &&
         a.addend == b.addend && a.unitFirst == b.unitFirst &&
         a.unitSecond == b.unitSecond && a.units == b.units;
}

bool SameLinks(const BlockChain& a, const BlockChain& b) {
  return std::equal(a.ops.begin(), a.ops.end(), b.ops.begin(), b.ops.end(), SameOp) &&
         std::equal(a.links.begin(), a.links.end(), b.links.begin(), b.links.end(),
                    [](const ChainLink& x, const ChainLink& y) {
                      return x.kind == y.kind && x.opsBegin == y.opsBegin &&
                             x.opsEnd == y.opsEnd;
                    });
}

}  // namespace

void UseKnownCells(BlockChain& chain) { RewriteFrom(chain, {}); }

std::optional<BlockChain> LaterRounds(const BlockChain& chain) {
  if (chain.links.back().kind != LinkKind::kLoopBack) return std::nullopt;
  KnownCells start = KnownAtEnd(chain);
  for (KnownCell& cell : start) cell.offset -= chain.stride;
  if (start.empty()) return std::nullopt;
  BlockChain rounds = chain;
  RewriteFrom(rounds, start);
  if (SameLinks(rounds, chain)) return std::nullopt;
  return rounds;
}

}  // namespace hexdelta
