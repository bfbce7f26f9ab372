// The tape's storage past the size where it becomes a memory mapping: cells
// keep their addresses and values whatever the growth, the storage covers
// the held cells, and storage outside them stays 0.
#include "core/tape_storage.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/machine.h"

namespace hexdelta {
namespace {

struct StorageCase {
  std::string name;
  // Addresses written in this order, each with its own value.
  std::vector<int64_t> addresses;
  // Each address is reached one cell at a time from the one before.
  bool oneCellAtATime;
};

void PrintTo(const StorageCase& c, std::ostream* os) { *os << c.name; }

Cell ValueFor(int64_t address) { return static_cast<Cell>(address * 31 + 7); }

void ExpectStorageCoversHeldCells(const MachineState& m) {
  ASSERT_GE(m.tapeBase - m.tapeOffset, 0);
  ASSERT_LE(m.tapeBase + m.tapeEnd, m.tapeCapacity);
}

class TapeStorage : public testing::TestWithParam<StorageCase> {};

TEST_P(TapeStorage, KeepsEveryCellAndSize) {
  const StorageCase& c = GetParam();
  MachineState m;
  CreateTape(m);
  std::vector<int64_t> written;
  int64_t low = 0, high = 63, last = 0;
  for (const int64_t target : c.addresses) {
    const int64_t stride = target >= last ? 1 : -1;
    for (int64_t a = c.oneCellAtATime ? last : target;; a += stride) {
      // Every 4099th cell holds a value, so pages of every part are checked.
      if (a % 4099 == 0 || a == target) {
        WriteCell(m, a, ValueFor(a));
        written.push_back(a);
      } else {
        ReadCell(m, a);
      }
      if (a < low) low = a;
      if (a > high) high = a;
      if (a == target) break;
    }
    last = target;
    EXPECT_EQ(m.tapeOffset, -low);
    EXPECT_EQ(m.tapeEnd, high + 1);
    ExpectStorageCoversHeldCells(m);
  }
  for (const int64_t a : written) ASSERT_EQ(ReadCell(m, a), ValueFor(a)) << a;
  // Storage beyond the held cells reads 0, so later growth there is clean.
  const Cell* cells = m.tape.get();
  for (int64_t i = 0; i < m.tapeBase - m.tapeOffset; i += 509)
    ASSERT_EQ(cells[i], 0) << i;
  for (int64_t i = m.tapeBase + m.tapeEnd; i < m.tapeCapacity; i += 509)
    ASSERT_EQ(cells[i], 0) << i;
  EXPECT_EQ(m.tapeOffset, -low);
  EXPECT_EQ(m.tapeEnd, high + 1);
}

constexpr int64_t kBig = kMappedTapeFrom * 3;

INSTANTIATE_TEST_SUITE_P(
    Table, TapeStorage,
    testing::Values(StorageCase{"UpOneAtATime", {kBig}, true},
                    StorageCase{"DownOneAtATime", {-kBig}, true},
                    StorageCase{"UpThenDownOneAtATime", {kBig, -kBig}, true},
                    StorageCase{
                        "DownThenUpOneAtATime", {-kBig, kBig, -kBig - 5000}, true},
                    StorageCase{"FarJumpsAlternating",
                                {-70000, kBig, -kBig, 3 * kBig, -kBig - 1, 36, -5 * kBig},
                                false},
                    StorageCase{"OneFarJumpDown", {-4 * kBig}, false}),
    [](const testing::TestParamInfo<StorageCase>& p) { return p.param.name; });

TEST(TapeStorage, MovedStateKeepsItsMappedStorage) {
  MachineState a;
  CreateTape(a);
  WriteCell(a, kBig, 5);
  WriteCell(a, -kBig, 6);
  MachineState b = std::move(a);
  EXPECT_EQ(ReadCell(b, kBig), 5);
  EXPECT_EQ(ReadCell(b, -kBig), 6);
  WriteCell(b, -2 * kBig, 7);
  EXPECT_EQ(ReadCell(b, kBig), 5);
  EXPECT_EQ(ReadCell(b, -kBig), 6);
  EXPECT_EQ(ReadCell(b, -2 * kBig), 7);
}

}  // namespace
}  // namespace hexdelta
