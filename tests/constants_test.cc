// Constants: the runs of "+", "-" and "(" that the assembler picks are as
// short as a plain search over every run finds, and exact for every value
// the cell may hold.
#include "asm/constants.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/opcodes.h"

namespace hexdelta {
namespace {

constexpr int kSearchLength = 12;
constexpr int kNotFound = 1000;

// A run as the function it computes on every cell value.
using CellFunction = std::array<uint8_t, 256>;

struct Shortest {
  // [v][t]: the fewest instructions from the value v to t.
  std::vector<std::array<int, 256>> known = std::vector<std::array<int, 256>>(256);
  std::array<int, 256> set{};  // to the value t, whatever the cell held
  std::array<int, 256> add{};  // to x + n, for every x
};

bool IsAdd(const CellFunction& f, int n) {
  for (int x = 0; x < 256; ++x) {
    if (f[static_cast<size_t>(x)] != static_cast<uint8_t>(x + n)) return false;
  }
  return true;
}

void Search(const CellFunction& f, int length, Shortest* best) {
  for (int v = 0; v < 256; ++v) {
    int& known = best->known[static_cast<size_t>(v)][f[static_cast<size_t>(v)]];
    known = std::min(known, length);
  }
  if (std::all_of(f.begin(), f.end(), [&](uint8_t y) { return y == f[0]; })) {
    best->set[f[0]] = std::min(best->set[f[0]], length);
  }
  const int n = f[0];  // the only candidate for x + n
  if (IsAdd(f, n)) {
    int& add = best->add[static_cast<size_t>(n)];
    add = std::min(add, length);
  }
  if (length == kSearchLength) return;
  for (const int op : {2, 3, 9}) {
    CellFunction g;
    for (size_t x = 0; x < 256; ++x) {
      g[x] = static_cast<uint8_t>(op == 2 ? f[x] + 1 : op == 3 ? f[x] - 1 : f[x] * 2);
    }
    Search(g, length + 1, best);
  }
}

const Shortest& PlainSearch() {
  static const Shortest best = [] {
    Shortest s;
    for (auto& row : s.known) row.fill(kNotFound);
    s.set.fill(kNotFound);
    s.add.fill(kNotFound);
    CellFunction identity;
    for (size_t x = 0; x < 256; ++x) identity[x] = static_cast<uint8_t>(x);
    Search(identity, 0, &s);
    return s;
  }();
  return best;
}

int Cheapest(const CellChange& change, int from) {
  int best = kNotFound;
  for (const int32_t cost : ConstantCosts(change, from)) {
    if (cost != kNoConstant) best = std::min(best, static_cast<int>(cost));
  }
  return best;
}

// The plain search knows nothing of digits; after a digit other than 7 and 8
// every run fits, and after 7 or 8 the first one cannot double.
void ExpectAsShortAsThePlainSearch(const CellChange& change, int plain) {
  for (int from = 0; from < 16; ++from) {
    const int found = Cheapest(change, from);
    if (plain == kNotFound) {
      EXPECT_GT(found, kSearchLength) << "from digit " << from;
    } else if (from == 7 || from == 8) {
      EXPECT_GE(found, plain) << "from digit " << from;
    } else {
      EXPECT_EQ(found, plain) << "from digit " << from;
    }
  }
}

TEST(Constants, SetAndAddAreAsShortAsAPlainSearchFinds) {
  const Shortest& plain = PlainSearch();
  for (int t = 0; t < 256; ++t) {
    SCOPED_TRACE(t);
    ExpectAsShortAsThePlainSearch({false, 0, true, static_cast<uint8_t>(t)},
                                  plain.set[static_cast<size_t>(t)]);
    ExpectAsShortAsThePlainSearch({false, 0, false, static_cast<uint8_t>(t)},
                                  plain.add[static_cast<size_t>(t)]);
    // Without a known value only "+" and "-" add exactly.
    EXPECT_EQ(Cheapest({false, 0, false, static_cast<uint8_t>(t)}, 0),
              std::min(t, 256 - t));
  }
}

TEST(Constants, ChangesOfAKnownValueAreAsShortAsAPlainSearchFinds) {
  const Shortest& plain = PlainSearch();
  for (const int v : {0, 1, 2, 3, 37, 64, 100, 127, 128, 129, 200, 254, 255}) {
    for (int t = 0; t < 256; ++t) {
      SCOPED_TRACE(testing::Message() << v << " to " << t);
      ExpectAsShortAsThePlainSearch(
          {true, static_cast<uint8_t>(v), true, static_cast<uint8_t>(t)},
          plain.known[static_cast<size_t>(v)][static_cast<size_t>(t)]);
    }
  }
}

// Decodes the digits after `from` and runs them on `value`.
int RunDigits(const std::vector<uint8_t>& digits, int from, int value) {
  int previous = from;
  for (const uint8_t d : digits) {
    const int op = DecodeOpcode(d, previous);
    EXPECT_TRUE(op == 2 || op == 3 || op == 9) << "opcode " << op;
    value = (op == 2 ? value + 1 : op == 3 ? value + 255 : value * 2) & 255;
    previous = d;
  }
  return value;
}

TEST(Constants, TheDigitsDoWhatWasAskedForEveryValueAndEndWhereAsked) {
  std::vector<CellChange> changes;
  for (int t = 0; t < 256; t += 17) {
    const auto target = static_cast<uint8_t>(t);
    changes.push_back({false, 0, true, target});
    changes.push_back({false, 0, false, target});
    for (const int v : {0, 1, 128, 255})
      changes.push_back({true, static_cast<uint8_t>(v), true, target});
  }
  for (const CellChange& change : changes) {
    for (int from = 0; from < 16; ++from) {
      const std::array<int32_t, 16> costs = ConstantCosts(change, from);
      for (int to = 0; to < 16; ++to) {
        const int32_t cost = costs[static_cast<size_t>(to)];
        if (cost == kNoConstant) continue;
        SCOPED_TRACE(testing::Message()
                     << (change.startKnown ? "known " : "any ") << int{change.start}
                     << " to " << int{change.end} << (change.endKnown ? "" : " more")
                     << ", digits " << from << " to " << to);
        const std::vector<uint8_t> digits = ConstantDigits(change, from, to);
        ASSERT_EQ(static_cast<int32_t>(digits.size()), cost);
        EXPECT_EQ(digits.empty() ? from : digits.back(), to);
        for (int x = 0; x < 256; ++x) {
          const int start = change.startKnown ? change.start : x;
          const int expected = change.endKnown ? change.end : (x + change.end) & 255;
          ASSERT_EQ(RunDigits(digits, from, start), expected) << "cell " << x;
          if (change.startKnown) break;
        }
      }
    }
  }
}

}  // namespace
}  // namespace hexdelta
