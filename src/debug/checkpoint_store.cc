#include "debug/checkpoint_store.h"

#include <algorithm>
#include <utility>

namespace hexdelta {
namespace {

bool StepBefore(const Checkpoint& c, uint64_t step) { return c.step < step; }

// The checkpoint whose loss costs least: the one whose two neighbours would
// be closest together, measured against how far back they lie, so that the
// older a stretch is, the sparser it gets.
size_t CheapestToLose(const std::vector<Checkpoint>& list) {
  const uint64_t latest = list.back().step;
  size_t best = 1;
  double bestCost = 0;
  for (size_t i = 1; i + 1 < list.size(); ++i) {
    const auto gap = static_cast<double>(list[i + 1].step - list[i - 1].step);
    const auto age = static_cast<double>(latest - list[i - 1].step + 1);
    const double cost = gap / age;
    if (i == 1 || cost < bestCost) {
      best = i;
      bestCost = cost;
    }
  }
  return best;
}

void Remove(CheckpointStore* store, size_t index) {
  store->bytes -= CheckpointBytes(store->checkpoints[index]);
  store->checkpoints.erase(store->checkpoints.begin() + static_cast<ptrdiff_t>(index));
}

}  // namespace

const Checkpoint& CheckpointAtOrBefore(const CheckpointStore& store, uint64_t step) {
  const auto after = std::lower_bound(store.checkpoints.begin(), store.checkpoints.end(),
                                      step + 1, StepBefore);
  return *(after - 1);
}

void AddCheckpoint(CheckpointStore* store, Checkpoint checkpoint) {
  std::vector<Checkpoint>& list = store->checkpoints;
  const auto at = std::lower_bound(list.begin(), list.end(), checkpoint.step, StepBefore);
  const size_t bytes = CheckpointBytes(checkpoint);
  if (at != list.end() && at->step == checkpoint.step) {
    store->bytes -= CheckpointBytes(*at);
    *at = std::move(checkpoint);
  } else {
    list.insert(at, std::move(checkpoint));
  }
  store->bytes += bytes;
  while (store->bytes > store->budget && list.size() > 1) {
    Remove(store, list.size() > 2 ? CheapestToLose(list) : 1);
  }
}

}  // namespace hexdelta
