// The checkpoints of a session, in step order, within a memory budget: when
// a new one would pass it, older ones are thinned out first, so that the
// steps near the present stay cheap to go back to.
#ifndef HEXDELTA_DEBUG_CHECKPOINT_STORE_H_
#define HEXDELTA_DEBUG_CHECKPOINT_STORE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "debug/checkpoint.h"

namespace hexdelta {

inline constexpr size_t kDefaultCheckpointBudget = size_t{256} << 20;

struct CheckpointStore {
  std::vector<Checkpoint> checkpoints;  // by step; the first, at step 0, always stays
  size_t bytes = 0;
  size_t budget = kDefaultCheckpointBudget;
};

// The latest checkpoint at or before `step`; the store must hold step 0.
const Checkpoint& CheckpointAtOrBefore(const CheckpointStore& store, uint64_t step);

// Adds the checkpoint in step order, taking the place of one at the same
// step, then thins the store until it fits its budget.
void AddCheckpoint(CheckpointStore* store, Checkpoint checkpoint);

}  // namespace hexdelta

#endif  // HEXDELTA_DEBUG_CHECKPOINT_STORE_H_
