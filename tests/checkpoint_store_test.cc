/*
 * Checks that a store of machine snapshots finds the right one for a step, stays within its memory
 * budget, and that a snapshot brings back the machine it was taken from. The store tests mostly
 * use snapshots of a fresh machine that differ only in their step, so lookup, replacement and
 * thinning are seen apart from the machine's contents. The last test leaves the store out and
 * copies an altered machine through a snapshot into a fresh one.
 */
#include "debug/checkpoint_store.h"

#include <gtest/gtest.h>

#include "machine_test_util.h"

namespace hexdelta {
namespace {

Checkpoint At(uint64_t step) {
  const MachineState m = FreshMachine();
  return TakeCheckpoint(m, step, 0, 0);
}

TEST(CheckpointStore, FindsTheLatestAtOrBefore) {
  CheckpointStore store;
  for (const uint64_t step : {0U, 10U, 20U, 30U}) AddCheckpoint(&store, At(step));
  EXPECT_EQ(0U, CheckpointAtOrBefore(store, 9).step);
  EXPECT_EQ(10U, CheckpointAtOrBefore(store, 10).step);
  EXPECT_EQ(20U, CheckpointAtOrBefore(store, 29).step);
  EXPECT_EQ(30U, CheckpointAtOrBefore(store, 1000).step);
}

TEST(CheckpointStore, OneAtTheSameStepTakesThePlaceOfTheOld) {
  CheckpointStore store;
  AddCheckpoint(&store, At(0));
  AddCheckpoint(&store, At(5));
  // Kept to show that replacing an entry also gives back the bytes of the old one.
  const size_t bytes = store.bytes;
  AddCheckpoint(&store, At(5));
  EXPECT_EQ(2U, store.checkpoints.size());
  EXPECT_EQ(bytes, store.bytes);
}

TEST(CheckpointStore, ThinsOlderOnesToStayWithinItsBudgetKeepingTheFirstAndTheLatest) {
  CheckpointStore store;
  // Room for about 20 of the 101 snapshots added, so thinning has to happen repeatedly.
  store.budget = 20 * CheckpointBytes(At(0));
  for (uint64_t step = 0; step <= 1000; step += 10) {
    AddCheckpoint(&store, At(step));
    ASSERT_LE(store.bytes, store.budget);
  }
  const std::vector<Checkpoint>& list = store.checkpoints;
  EXPECT_EQ(0U, list.front().step);
  EXPECT_EQ(1000U, list.back().step);
  EXPECT_GE(list.size(), 15U);
  // Older stretches are the sparser.
  EXPECT_LT(list.back().step - list[list.size() - 2].step, list[2].step - list[1].step);
}

TEST(CheckpointStore, OneLargerThanTheBudgetIsNotKept) {
  CheckpointStore store;
  AddCheckpoint(&store, At(0));
  // The budget is now exactly full, and the distant write makes the next snapshot larger than all
  // of it.
  store.budget = store.bytes;
  MachineState m = FreshMachine();
  WriteCell(m, 100000, 1);
  AddCheckpoint(&store, TakeCheckpoint(m, 50, 0, 0));
  ASSERT_EQ(1U, store.checkpoints.size());
  EXPECT_EQ(0U, store.checkpoints.front().step);
}

TEST(Checkpoint, RestoresTheWholeMachine) {
  MachineState m = FreshMachine();
  WriteCell(m, -40, 7);
  WriteCell(m, 300, 9);
  m.dataPointer = -3;
  m.direction = 0;
  m.loopStack = {4, 8};
  m.skipDepth = 2;
  m.previousNibble = 11;
  m.haltCount = 1;
  m.position = 17;
  const Checkpoint c = TakeCheckpoint(m, 99, 5, 6);
  MachineState restored = FreshMachine();
  RestoreCheckpoint(c, &restored);
  EXPECT_EQ(m.tapeOffset, restored.tapeOffset);
  EXPECT_EQ(m.tapeEnd, restored.tapeEnd);
  // Covers the untouched cells between the two writes as well, on both sides of address 0.
  for (int64_t a = -40; a <= 300; ++a) {
    ASSERT_EQ(ReadCell(m, a), ReadCell(restored, a)) << a;
  }
  EXPECT_EQ(-3, restored.dataPointer);
  EXPECT_EQ(0, restored.direction);
  EXPECT_EQ(m.loopStack, restored.loopStack);
  EXPECT_EQ(2, restored.skipDepth);
  EXPECT_EQ(11, restored.previousNibble);
  EXPECT_EQ(1, restored.haltCount);
  EXPECT_EQ(17, restored.position);
}

}  // namespace
}  // namespace hexdelta
