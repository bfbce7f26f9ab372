#include "asm/bf_digits.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>

#include "core/opcodes.h"

namespace hexdelta {
namespace {

using Cost = int64_t;
constexpr Cost kNever = std::numeric_limits<Cost>::max() / 4;
using Row = std::array<Cost, 16>;  // by digit
using Table = std::array<Row, 16>;
using DigitSet = uint16_t;  // bit d: the digit d

// Costs add up without reaching kNever: a program so large that its weights
// would pass it still gets a layout, only not the cheapest one. Both sides
// are below kNever, so the sum cannot overflow.
Cost Add(Cost a, Cost b) { return std::min(a + b, kNever - 1); }

constexpr int kLeft = static_cast<int>(Opcode::kLeft);
constexpr int kRight = static_cast<int>(Opcode::kRight);
constexpr int kPlus = static_cast<int>(Opcode::kIncrement);
constexpr int kMinus = static_cast<int>(Opcode::kDecrement);
constexpr int kJumpForward = static_cast<int>(Opcode::kJumpForward);
constexpr int kJumpBackward = static_cast<int>(Opcode::kJumpBackward);
constexpr std::array<int, 4> kPairFirst = {kLeft, kRight, kPlus, kMinus};

// Forward, 7 and 13 open a loop and 8 and 14 close one.
bool Opens(int op) { return op == 7 || op == 13; }
bool Closes(int op) { return op == 8 || op == 14; }
bool IsBracket(int op) { return Opens(op) || Closes(op); }

int Inverse(int op) { return op ^ 1; }  // < and >, + and -

struct Choices {
  std::array<uint8_t, 2> digits{};
  int count = 0;
  const uint8_t* begin() const { return digits.data(); }
  const uint8_t* end() const { return digits.data() + count; }
};

// The digits that decode to `op` after the digit `from`.
Choices DigitsFor(int from, int op) {
  Choices c;
  if (from - op >= 0)
    c.digits[static_cast<size_t>(c.count++)] = static_cast<uint8_t>(from - op);
  if (op != 0 && from + op <= 15) {
    c.digits[static_cast<size_t>(c.count++)] = static_cast<uint8_t>(from + op);
  }
  return c;
}

// An added instruction costs more the deeper its loop, since it runs that
// much more often.
Cost Weight(int depth) { return Cost{1} << (4 * std::min(depth, 10)); }

Row Unit(int digit) {
  Row r;
  r.fill(kNever);
  r[static_cast<size_t>(digit)] = 0;
  return r;
}

// Padding: pairs with no net effect that bring one digit to another. No
// halt marks, so that a loop's pass stays free of them.
using PadTable = std::array<std::array<std::vector<uint8_t>, 16>, 16>;

PadTable BuildPadTable() {
  PadTable table;
  for (int from = 0; from < 16; ++from) {
    std::array<bool, 16> reached{};
    reached[static_cast<size_t>(from)] = true;
    std::vector<int> frontier = {from};
    while (!frontier.empty()) {
      std::vector<int> next;
      for (const int at : frontier) {
        const std::vector<uint8_t> path =
            table[static_cast<size_t>(from)][static_cast<size_t>(at)];
        for (const int op : kPairFirst) {
          for (const uint8_t a : DigitsFor(at, op)) {
            for (const uint8_t b : DigitsFor(a, Inverse(op))) {
              if (reached[b]) continue;
              reached[b] = true;
              std::vector<uint8_t>& best = table[static_cast<size_t>(from)][b];
              best = path;
              best.push_back(a);
              best.push_back(b);
              next.push_back(b);
            }
          }
        }
      }
      frontier = std::move(next);
    }
  }
  return table;
}

const std::vector<uint8_t>& PadDigits(int from, int to) {
  static const PadTable table = BuildPadTable();
  return table[static_cast<size_t>(from)][static_cast<size_t>(to)];
}

Cost PadCost(int from, int to, int depth) {
  return static_cast<Cost>(PadDigits(from, to).size()) * Weight(depth);
}

// The six slots: the body's last instructions, pairs filling in the rest,
// over every digit they can take.
struct SlotSearch {
  std::vector<uint8_t> ops;  // at most kBfSlots, an even number short of it
  // The last slot digits reachable from slot i with j ops placed and the
  // digit d; computed on first use.
  static constexpr size_t kStates = size_t{kBfSlots + 1} * (kBfSlots + 1) * 16;
  std::array<DigitSet, kStates> reach{};
  std::array<bool, kStates> known{};

  DigitSet Reach(int i, int j, int d) {
    if (i == kBfSlots) return static_cast<DigitSet>(1U << d);
    const size_t at =
        (static_cast<size_t>(i) * (kBfSlots + 1) + static_cast<size_t>(j)) * 16 +
        static_cast<size_t>(d);
    if (known[at]) return reach[at];
    DigitSet set = 0;
    const int t = static_cast<int>(ops.size());
    if (j < t) {
      for (const uint8_t n : DigitsFor(d, ops[static_cast<size_t>(j)])) {
        set |= Reach(i + 1, j + 1, n);
      }
    }
    if ((kBfSlots - i) - (t - j) >= 2) {
      for (const int op : kPairFirst) {
        for (const uint8_t a : DigitsFor(d, op)) {
          for (const uint8_t b : DigitsFor(a, Inverse(op))) set |= Reach(i + 2, j, b);
        }
      }
    }
    known[at] = true;
    reach[at] = set;
    return set;
  }

  // The digits of the slots from x to a last digit in `goal`, which must be
  // reachable.
  std::vector<uint8_t> Digits(int x, DigitSet goal) {
    std::vector<uint8_t> out;
    int i = 0, j = 0, d = x;
    const int t = static_cast<int>(ops.size());
    while (i < kBfSlots) {
      bool moved = false;
      if (j < t) {
        for (const uint8_t n : DigitsFor(d, ops[static_cast<size_t>(j)])) {
          if (!moved && (Reach(i + 1, j + 1, n) & goal) != 0) {
            out.push_back(n);
            ++i, ++j, d = n, moved = true;
          }
        }
      }
      for (const int op : kPairFirst) {
        for (const uint8_t a : DigitsFor(d, op)) {
          for (const uint8_t b : DigitsFor(a, Inverse(op))) {
            if (!moved && (Reach(i + 2, j, b) & goal) != 0) {
              out.push_back(a);
              out.push_back(b);
              i += 2, d = b, moved = true;
            }
          }
        }
      }
    }
    return out;
  }
};

// The digits after which T decodes as "[".
DigitSet OpenBefore(int t) {
  DigitSet set = 0;
  for (int d = 0; d < 16; ++d) {
    if (Opens(DecodeOpcode(t, d))) set = static_cast<DigitSet>(set | 1U << d);
  }
  return set;
}

// [X][T]: whether the slots can lead from X to a digit before which T opens.
using SlotTable = std::array<std::array<bool, 16>, 16>;

SlotTable MakeSlotTable(const std::vector<uint8_t>& ops) {
  SlotTable table{};
  if ((kBfSlots - ops.size()) % 2 != 0) return table;
  SlotSearch search;
  search.ops = ops;
  for (int x = 0; x < 16; ++x) {
    const DigitSet last = search.Reach(0, 0, x);
    for (int t = 0; t < 16; ++t) {
      table[static_cast<size_t>(x)][static_cast<size_t>(t)] = (last & OpenBefore(t)) != 0;
    }
  }
  return table;
}

// A digit for d1 that keeps an outer skip from meeting a bracket between e
// and d2 = x; -1 when there is none.
int SkipSafeDigit(int e, int x) {
  for (int d1 = 0; d1 < 16; ++d1) {
    if (!IsBracket(DecodeOpcode(d1, e)) && !IsBracket(DecodeOpcode(x, d1))) return d1;
  }
  return -1;
}

// What X stands for: the body's first instruction, or an instruction undone
// right after it, which may fit the digits better.
struct XChoice {
  int op = 0;
  int undo = -1;  // the instruction put first in the middle, or -1
};

bool StartsWithInstruction(const BfLoop& loop) {
  return !loop.body.empty() && loop.body.front().loop < 0;
}

// The X choices when the middle begins at the body's item `begin`.
std::vector<XChoice> XChoices(const BfLoop& loop, size_t begin) {
  if (begin == 1) return {{loop.body.front().opcode, -1}};
  std::vector<XChoice> choices;
  choices.reserve(kPairFirst.size());
  for (const int op : kPairFirst) choices.push_back({op, Inverse(op)});
  return choices;
}

// The most body instructions the slots can take: the body's last ones, up to
// a loop or the middle's first item.
int MostSlotOps(const BfLoop& loop, size_t begin) {
  int n = 0;
  for (size_t i = loop.body.size();
       i > begin && n < kBfSlots && loop.body[i - 1].loop < 0; --i) {
    ++n;
  }
  return n;
}

struct LoopLayout {
  Cost cost = kNever;
  size_t middleBegin = 0;  // 1 when X is the body's first instruction
  int slotOps = 0;         // body instructions in the slots
  int entry = 0;           // the digit after the entry padding
  int e = 0, t = 0, x = 0;
  XChoice xChoice;
  int middleStart = 0;  // the digit after the undo instruction, or x
};

struct Choice {
  const BfProgram* program = nullptr;
  std::vector<Table> loopCost;          // [loop][q][u]: entered after q, ends on u
  std::map<uint64_t, SlotTable> slots;  // by SlotKey
};

void Put(const std::vector<uint8_t>& digits, int line, std::vector<BfDigit>* out) {
  for (const uint8_t d : digits) out->push_back({d, line});
}

Row Advance(const Choice& c, const Row& from, const BfItem& item) {
  Row next;
  next.fill(kNever);
  for (int d = 0; d < 16; ++d) {
    const Cost cost = from[static_cast<size_t>(d)];
    if (cost >= kNever) continue;
    if (item.loop < 0) {
      for (const uint8_t n : DigitsFor(d, item.opcode)) next[n] = std::min(next[n], cost);
    } else {
      const Row& loop =
          c.loopCost[static_cast<size_t>(item.loop)][static_cast<size_t>(d)];
      for (size_t u = 0; u < 16; ++u) {
        if (loop[u] < kNever) next[u] = std::min(next[u], Add(cost, loop[u]));
      }
    }
  }
  return next;
}

// rows[k]: the cost of each digit after the first k items.
std::vector<Row> ChainRows(const Choice& c, const std::vector<BfItem>& items,
                           size_t begin, size_t end, const Row& start) {
  std::vector<Row> rows = {start};
  rows.reserve(end - begin + 1);
  for (size_t i = begin; i < end; ++i) rows.push_back(Advance(c, rows.back(), items[i]));
  return rows;
}

// The slot instructions in one number: four bits each, and their count.
uint64_t SlotKey(const std::vector<uint8_t>& ops) {
  uint64_t key = static_cast<uint64_t>(ops.size()) << 32;
  for (size_t i = 0; i < ops.size(); ++i) key |= static_cast<uint64_t>(ops[i]) << (4 * i);
  return key;
}

std::vector<uint8_t> SlotOps(const BfLoop& loop, int count) {
  std::vector<uint8_t> ops;
  for (size_t i = loop.body.size() - static_cast<size_t>(count); i < loop.body.size();
       ++i) {
    ops.push_back(loop.body[i].opcode);
  }
  return ops;
}

const SlotTable& Slots(Choice& c, const std::vector<uint8_t>& ops) {
  const uint64_t key = SlotKey(ops);
  auto it = c.slots.find(key);
  if (it == c.slots.end()) it = c.slots.emplace(key, MakeSlotTable(ops)).first;
  return it->second;
}

// The fewest added instructions that close the body from the digit m with
// U = u; `closeFrom` is the digit before U.
Cost CloseCost(int m, int u, int depth, int* closeFrom) {
  Cost best = kNever;
  for (int close = 0; close < 16; ++close) {
    if (!Closes(DecodeOpcode(u, close))) continue;
    const Cost c = PadCost(m, close, depth);
    if (c < best) best = c, *closeFrom = close;
  }
  return best;
}

// Every layout of the loop entered after `entryFrom` (-1: leave the entry
// padding out), in a fixed order; `visit` sees each with its digit U.
template <typename Visit>
void ForEachLayout(Choice& c, size_t index, int entryFrom, Visit visit) {
  const BfLoop& loop = c.program->loops[index];
  const int depth = loop.depth + 1;
  Table close;  // [m][u]: what closes the body from the digit m with U = u
  for (int m = 0; m < 16; ++m) {
    for (int u = 0; u < 16; ++u) {
      int closeFrom = 0;
      close[static_cast<size_t>(m)][static_cast<size_t>(u)] =
          CloseCost(m, u, depth, &closeFrom);
    }
  }
  for (const size_t begin : {size_t{1}, size_t{0}}) {
    if (begin == 1 && !StartsWithInstruction(loop)) continue;
    const int most = MostSlotOps(loop, begin);
    // middle[s]: from the digit s over the middle that leaves `most` to the slots.
    std::array<Row, 16> middle;
    for (int s = 0; s < 16; ++s) {
      middle[static_cast<size_t>(s)] =
          ChainRows(c, loop.body, begin, loop.body.size() - static_cast<size_t>(most),
                    Unit(s))
              .back();
    }
    for (int slotOps = most; slotOps >= 0; --slotOps) {
      if (slotOps < most) {  // one more instruction moves from the slots to the middle
        const BfItem& moved =
            loop.body[loop.body.size() - static_cast<size_t>(slotOps) - 1];
        for (Row& r : middle) r = Advance(c, r, moved);
      }
      const SlotTable& slots = Slots(c, SlotOps(loop, slotOps));
      const Cost fill = static_cast<Cost>(kBfSlots - slotOps) * Weight(depth);
      Table end;  // [s][u]: the middle from s, then what closes it with U = u
      for (size_t s = 0; s < 16; ++s) {
        for (size_t u = 0; u < 16; ++u) {
          Cost best = kNever;
          for (size_t m = 0; m < 16; ++m) {
            if (middle[s][m] < kNever && close[m][u] < kNever)
              best = std::min(best, Add(middle[s][m], close[m][u]));
          }
          end[s][u] = best;
        }
      }
      for (const XChoice& xc : XChoices(loop, begin)) {
        const Cost xCost = xc.undo < 0 ? 0 : 2 * Weight(depth);
        for (int entry = 0; entry < 16; ++entry) {
          const Cost padIn = entryFrom < 0 ? 0 : PadCost(entryFrom, entry, loop.depth);
          for (const uint8_t e : DigitsFor(entry, kJumpForward)) {
            for (const int tOp : {7, 13}) {
              for (const uint8_t t : DigitsFor(e, tOp)) {
                for (const uint8_t x : DigitsFor(t, xc.op)) {
                  if (!slots[x][t] || SkipSafeDigit(e, x) < 0) continue;
                  Choices starts;
                  if (xc.undo < 0) {
                    starts.digits[0] = x, starts.count = 1;
                  } else {
                    starts = DigitsFor(x, xc.undo);
                  }
                  for (const uint8_t u : DigitsFor(x, kJumpBackward)) {
                    for (const uint8_t s : starts) {
                      if (end[s][u] >= kNever) continue;
                      LoopLayout l;
                      l.cost = Add(padIn + fill + xCost, end[s][u]);
                      l.middleBegin = begin, l.slotOps = slotOps;
                      l.entry = entry, l.e = e, l.t = t, l.x = x;
                      l.xChoice = xc, l.middleStart = s;
                      visit(l, u);
                    }
                  }
                }
              }
            }
          }
        }
      }
    }
  }
}

void PrepareLoop(Choice& c, size_t index) {
  const BfLoop& loop = c.program->loops[index];
  // The layout's cost depends on q only through the entry padding.
  Table inner;  // [the digit before e][u]
  for (Row& r : inner) r.fill(kNever);
  ForEachLayout(c, index, -1, [&](const LoopLayout& l, int u) {
    Cost& best = inner[static_cast<size_t>(l.entry)][static_cast<size_t>(u)];
    best = std::min(best, l.cost);
  });
  Table& costs = c.loopCost[index];
  for (int q = 0; q < 16; ++q) {
    for (int u = 0; u < 16; ++u) {
      Cost best = kNever;
      for (int entry = 0; entry < 16; ++entry) {
        const Cost layout = inner[static_cast<size_t>(entry)][static_cast<size_t>(u)];
        if (layout < kNever)
          best = std::min(best, Add(layout, PadCost(q, entry, loop.depth)));
      }
      costs[static_cast<size_t>(q)][static_cast<size_t>(u)] = best;
    }
  }
}

// Items [begin, end) of a chain, with the digit after each one, waiting to be
// placed; `close` follows the last of them.
struct PendingChain {
  const std::vector<BfItem>* items = nullptr;
  size_t begin = 0;
  std::vector<int> after;  // after[k]: the digit after the first k items
  size_t placed = 0;
  std::vector<BfDigit> close;
};

// The chain of items [begin, end) ending on the digit `last`; rows are
// ChainRows of the same items. Walks back to find the digit before each item.
PendingChain PlanChain(const Choice& c, const std::vector<BfItem>& items, size_t begin,
                       size_t end, const std::vector<Row>& rows, int last) {
  PendingChain chain;
  chain.items = &items;
  chain.begin = begin;
  chain.after.resize(end - begin + 1);
  chain.after.back() = last;
  for (size_t k = end - begin; k > 0; --k) {
    const BfItem& item = items[begin + k - 1];
    const int to = chain.after[k];
    const Cost goal = rows[k][static_cast<size_t>(to)];
    int from = -1;
    for (int d = 0; d < 16 && from < 0; ++d) {
      const Cost cost = rows[k - 1][static_cast<size_t>(d)];
      if (cost >= kNever) continue;
      if (item.loop < 0) {
        for (const uint8_t n : DigitsFor(d, item.opcode)) {
          if (n == to && cost == goal) from = d;
        }
      } else {
        const Cost loop = c.loopCost[static_cast<size_t>(item.loop)][static_cast<size_t>(d)]
                                    [static_cast<size_t>(to)];
        if (loop < kNever && Add(cost, loop) == goal) from = d;
      }
    }
    chain.after[k - 1] = from;
  }
  return chain;
}

// Places the loop's digits up to its middle, entered after q and ending on
// u, and gives back the middle with what closes the loop.
PendingChain OpenLoop(Choice& c, size_t index, int q, int u, std::vector<BfDigit>* out) {
  const BfLoop& loop = c.program->loops[index];
  const int depth = loop.depth + 1;
  const Cost goal = c.loopCost[index][static_cast<size_t>(q)][static_cast<size_t>(u)];
  LoopLayout chosen;
  ForEachLayout(c, index, q, [&](const LoopLayout& l, int lu) {
    if (lu == u && l.cost == goal && chosen.cost == kNever) chosen = l;
  });
  const int line = loop.line;
  Put(PadDigits(q, chosen.entry), line, out);
  out->push_back({static_cast<uint8_t>(chosen.e), line});
  out->push_back({static_cast<uint8_t>(SkipSafeDigit(chosen.e, chosen.x)), line});
  out->push_back({static_cast<uint8_t>(chosen.x), line});
  SlotSearch search;
  search.ops = SlotOps(loop, chosen.slotOps);
  Put(search.Digits(chosen.x, OpenBefore(chosen.t)), line, out);
  out->push_back({static_cast<uint8_t>(chosen.t), line});
  const size_t begin = chosen.middleBegin;
  out->push_back(
      {static_cast<uint8_t>(chosen.x), begin == 1 ? loop.body.front().line : line});
  if (chosen.xChoice.undo >= 0) {
    out->push_back({static_cast<uint8_t>(chosen.middleStart), line});
  }
  // The middle's last digit and the closing padding that the cost counted.
  const size_t end = loop.body.size() - static_cast<size_t>(chosen.slotOps);
  const std::vector<Row> rows =
      ChainRows(c, loop.body, begin, end, Unit(chosen.middleStart));
  Cost best = kNever;
  int last = 0, closeFrom = 0;
  for (int m = 0; m < 16; ++m) {
    if (rows.back()[static_cast<size_t>(m)] >= kNever) continue;
    int from = 0;
    const Cost close = CloseCost(m, u, depth, &from);
    if (close >= kNever) continue;
    const Cost total = Add(rows.back()[static_cast<size_t>(m)], close);
    if (total < best) best = total, last = m, closeFrom = from;
  }
  PendingChain middle = PlanChain(c, loop.body, begin, end, rows, last);
  Put(PadDigits(last, closeFrom), loop.endLine, &middle.close);
  middle.close.push_back({static_cast<uint8_t>(u), loop.endLine});
  return middle;
}

// Places a chain and every loop in it. The loops still open are a stack of
// their own, not calls on the machine's, so that any depth of nesting fits.
void RealiseChain(Choice& c, PendingChain outermost, std::vector<BfDigit>* out) {
  std::vector<PendingChain> open;
  open.push_back(std::move(outermost));
  while (!open.empty()) {
    PendingChain& chain = open.back();
    if (chain.placed + 1 == chain.after.size()) {
      out->insert(out->end(), chain.close.begin(), chain.close.end());
      open.pop_back();
      continue;
    }
    const BfItem& item = (*chain.items)[chain.begin + chain.placed];
    const int from = chain.after[chain.placed];
    const int to = chain.after[++chain.placed];
    if (item.loop < 0) {
      out->push_back({static_cast<uint8_t>(to), item.line});
    } else {
      open.push_back(OpenLoop(c, static_cast<size_t>(item.loop), from, to, out));
    }
  }
}

}  // namespace

std::vector<BfDigit> ChooseBfDigits(const BfProgram& program) {
  Choice c;
  c.program = &program;
  c.loopCost.resize(program.loops.size());
  for (size_t i = 0; i < program.loops.size(); ++i) PrepareLoop(c, i);

  const std::vector<BfItem>& top = program.top;
  const std::vector<Row> rows = ChainRows(c, top, 0, top.size(), Unit(0));
  // Two halt marks need the digit before them to be 0 or 15.
  Cost best = kNever;
  int last = 0, haltFrom = 0;
  for (int d = 0; d < 16; ++d) {
    if (rows.back()[static_cast<size_t>(d)] >= kNever) continue;
    for (const int h : {0, 15}) {
      const Cost cost = Add(rows.back()[static_cast<size_t>(d)], PadCost(d, h, 0));
      if (cost < best) best = cost, last = d, haltFrom = h;
    }
  }
  std::vector<BfDigit> out;
  RealiseChain(c, PlanChain(c, top, 0, top.size(), rows, last), &out);
  const int line = out.empty() ? 1 : out.back().line;
  Put(PadDigits(last, haltFrom), line, &out);
  out.push_back({static_cast<uint8_t>(15 - haltFrom), line});
  out.push_back({static_cast<uint8_t>(haltFrom), line});
  return out;
}

}  // namespace hexdelta
