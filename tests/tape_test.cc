/*
 * Checks how the tape grows and how the loop stack behaves, through the functions of
 * core/machine.h. A tape starts with cells 0 to 63, and a read or a write outside the held cells
 * extends it just far enough to reach the address. The tests therefore look at tapeOffset, the
 * number of cells held below 0, and tapeEnd, one past the highest held cell. The loop stack tests
 * use a bare MachineState and create no tape.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "core/machine.h"

namespace hexdelta {
namespace {

struct Fresh {
  MachineState m;
  Fresh() { CreateTape(m); }
};

TEST(Tape, FreshTapeHolds64ZeroCells) {
  Fresh f;
  for (int64_t a = 0; a < 64; ++a) EXPECT_EQ(ReadCell(f.m, a), 0) << a;
  EXPECT_EQ(f.m.tapeOffset, 0);
  EXPECT_EQ(f.m.tapeEnd, 64);
  EXPECT_EQ(TapeSize(f.m), 64);
}

TEST(Tape, ReadPastTheTopGrowsByOne) {
  Fresh f;
  EXPECT_EQ(ReadCell(f.m, 64), 0);
  EXPECT_EQ(f.m.tapeEnd, 65);
  EXPECT_EQ(TapeSize(f.m), 65);
}

// Each case writes one value, then reads a far address; sizes and values
// must come out exactly as the growth rules say.
struct GrowthCase {
  int64_t written;
  Cell value;
  int64_t read;
  int64_t tapeOffset;
  int64_t tapeEnd;
};

void PrintTo(const GrowthCase& c, std::ostream* os) {
  *os << "write " << c.written << ", read " << c.read;
}

class TapeGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P(TapeGrowth, KeepsCellsAndExactSizes) {
  const GrowthCase c = GetParam();
  Fresh f;
  WriteCell(f.m, c.written, c.value);
  EXPECT_EQ(ReadCell(f.m, c.read), 0);
  EXPECT_EQ(f.m.tapeOffset, c.tapeOffset);
  EXPECT_EQ(f.m.tapeEnd, c.tapeEnd);
  EXPECT_EQ(TapeSize(f.m), c.tapeOffset + c.tapeEnd);
  EXPECT_EQ(ReadCell(f.m, c.written), c.value);
  // Stays inside the held cells, so these reads cannot grow the tape.
  for (int64_t a = -c.tapeOffset; a < c.tapeEnd; ++a) {
    if (a != c.written) {
      EXPECT_EQ(ReadCell(f.m, a), 0) << a;
    }
  }
}

// In the second case the read of -5 adds five cells below 0 and leaves the top at 64, a size of
// 69. In the last, the write to -2 has already grown the tape, so reading -1 adds nothing.
INSTANTIATE_TEST_SUITE_P(Cases, TapeGrowth,
                         testing::Values(GrowthCase{0, 5, -1, 1, 64},
                                         GrowthCase{0, 7, -5, 5, 64},
                                         GrowthCase{63, 9, 100, 0, 101},
                                         GrowthCase{-2, 200, -1, 2, 64}));

TEST(Tape, GrowthAtBothEndsInTurnKeepsEveryAddress) {
  Fresh f;
  // Alternate far and near accesses at both ends, writing each address's
  // own pattern, then check every written cell.
  const int64_t addresses[] = {-1,    64,   -3, 200,    -1000, 5000,
                               -1001, 5001, 36, -70000, 90000};
  for (const int64_t a : addresses) WriteCell(f.m, a, static_cast<Cell>(a * 7 + 3));
  for (const int64_t a : addresses)
    EXPECT_EQ(ReadCell(f.m, a), static_cast<Cell>(a * 7 + 3)) << a;
  EXPECT_EQ(f.m.tapeOffset, 70000);
  EXPECT_EQ(f.m.tapeEnd, 90001);
  EXPECT_EQ(ReadCell(f.m, 1), 0);
}

TEST(Tape, OneCellAtATimeAtTheLowEnd) {
  Fresh f;
  for (int64_t a = -1; a >= -100000; --a) WriteCell(f.m, a, static_cast<Cell>(a));
  EXPECT_EQ(f.m.tapeOffset, 100000);
  for (int64_t a = -1; a >= -100000; --a)
    ASSERT_EQ(ReadCell(f.m, a), static_cast<Cell>(a));
}

TEST(LoopStack, PopsInReverseThenZeroOnEmpty) {
  MachineState m;
  PushPosition(m, 5);
  PushPosition(m, 9);
  EXPECT_EQ(PopPosition(m), 9);
  EXPECT_EQ(PopPosition(m), 5);
  // Popping an empty stack gives 0 and leaves it empty, so the next push makes the size 1.
  EXPECT_EQ(PopPosition(m), 0);
  EXPECT_TRUE(m.loopStack.empty());
  PushPosition(m, 3);
  EXPECT_EQ(m.loopStack.size(), 1U);
  EXPECT_EQ(PopPosition(m), 3);
}

TEST(LoopStack, KeepsFullWidthPositions) {
  MachineState m;
  // The low 32 bits of 2^40 are all 0, so a stack that kept 32 bits would give back 0.
  PushPosition(m, int64_t{1} << 40);
  EXPECT_EQ(PopPosition(m), int64_t{1} << 40);
}

}  // namespace
}  // namespace hexdelta
