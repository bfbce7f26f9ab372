#include "debug/checkpoint_store.h"

#include <algorithm>
#include <utility>

namespace hexdelta {
namespace {

bool StepBefore(const Checkpoint& c, uint64_t step) { return c.step < step; }

// What losing checkpoint i costs: how far apart its two neighbours would
// be, measured against how far back they lie, so that the older a stretch
// is, the sparser it gets.
double CostToLose(const std::vector<Checkpoint>& list, size_t i) {
  const auto gap = static_cast<double>(list[i + 1].step - list[i - 1].step);
  const auto age = static_cast<double>(list.back().step - list[i - 1].step + 1);
  return gap / age;
}

// Drops about a quarter of the checkpoints between the first and the latest,
// the cheapest to lose and never two side by side, in one pass, so that a
// store of many small checkpoints thins in time linear in its size.
void Thin(CheckpointStore* store) {
  std::vector<Checkpoint>& list = store->checkpoints;
  if (list.size() <= 2) {
    store->bytes -= CheckpointBytes(list.back());
    list.pop_back();
    return;
  }
  std::vector<std::pair<double, size_t>> costs;
  for (size_t i = 1; i + 1 < list.size(); ++i) costs.emplace_back(CostToLose(list, i), i);
  std::sort(costs.begin(), costs.end());
  std::vector<bool> dropped(list.size(), false);
  const size_t wanted = std::max<size_t>(1, costs.size() / 4);
  size_t count = 0;
  for (const auto& [cost, i] : costs) {
    if (count == wanted) break;
    if (dropped[i - 1] || dropped[i + 1]) continue;
    dropped[i] = true;
    store->bytes -= CheckpointBytes(list[i]);
    ++count;
  }
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (dropped[i]) continue;
    if (kept != i) list[kept] = std::move(list[i]);  // a vector moved onto itself empties
    ++kept;
  }
  list.resize(kept);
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
  while (store->bytes > store->budget && list.size() > 1) Thin(store);
}

}  // namespace hexdelta
