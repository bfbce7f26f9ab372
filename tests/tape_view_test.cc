/*
 * Checks looking at the tape through a view of all held cells and through a peek at one address,
 * with ReadCell as the reference. A view covers addresses from first up to but not including end,
 * and address a lies at cells[a - first]. The cases go from a state without a tape to tapes grown
 * far to either side.
 */
#include "core/tape_view.h"

#include <gtest/gtest.h>

#include <ostream>

#include "machine_test_util.h"

namespace hexdelta {
namespace {

TEST(TapeView, HoldsNothingBeforeTheTapeIsMade) {
  const MachineState m;
  const TapeView view = ViewTape(m);
  EXPECT_EQ(view.first, view.end);
  EXPECT_EQ(view.cells, nullptr);
  EXPECT_EQ(PeekCell(m, kInitialDataPointer), 0);
}

// Cells written at both ends, the tape grown to each case's span; the view
// must show every held cell at its own address, however the storage lies.
struct GrowthCase {
  int64_t low;
  int64_t high;
};

void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.low << ".." << c.high; }

class TapeViewGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P(TapeViewGrowth, ShowsEveryHeldCellAtItsAddress) {
  const GrowthCase c = GetParam();
  MachineState m = FreshMachine();
  WriteCell(m, c.low, 11);
  WriteCell(m, c.high, 22);
  WriteCell(m, 0, 33);
  const TapeView view = ViewTape(m);
  EXPECT_EQ(view.first, -m.tapeOffset);
  EXPECT_EQ(view.end, m.tapeEnd);
  EXPECT_EQ(view.cells[c.low - view.first], 11);
  EXPECT_EQ(view.cells[c.high - view.first], 22);
  // ReadCell grows the tape when it is given an address outside it, so the loop stays within the
  // view's bounds and the view keeps matching the tape.
  for (int64_t a = view.first; a < view.end; ++a) {
    ASSERT_EQ(view.cells[a - view.first], ReadCell(m, a)) << a;
    ASSERT_EQ(PeekCell(m, a), ReadCell(m, a)) << a;
  }
}

// The first pair fits in the 64 cells a new tape holds; the second needs one more cell at each
// end.
INSTANTIATE_TEST_SUITE_P(Shapes, TapeViewGrowth,
                         testing::Values(GrowthCase{1, 63}, GrowthCase{-1, 64},
                                         GrowthCase{-300, 5000},
                                         // past the size where the storage is mapped
                                         GrowthCase{-(int64_t{1} << 20), 40},
                                         GrowthCase{-7, int64_t{3} << 20}));

TEST(PeekCell, ReadsWithoutGrowingTheTape) {
  MachineState m = FreshMachine();
  WriteCell(m, -3, 7);
  // After the write, -3 is the lowest held address, so -4 and end are the nearest addresses
  // outside.
  const int64_t end = m.tapeEnd, offset = m.tapeOffset;
  EXPECT_EQ(PeekCell(m, -3), 7);
  EXPECT_EQ(PeekCell(m, -4), 0);
  EXPECT_EQ(PeekCell(m, -100), 0);
  EXPECT_EQ(PeekCell(m, end), 0);
  EXPECT_EQ(PeekCell(m, 1000), 0);
  EXPECT_EQ(m.tapeEnd, end);
  EXPECT_EQ(m.tapeOffset, offset);
}

}  // namespace
}  // namespace hexdelta
