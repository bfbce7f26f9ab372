/*
 * Finds shortest runs of "+", "-" and doubling by a breadth-first search over states made of
 * doublings so far, value and last digit. One table of distances per start value and first digit
 * is filled on first use and kept. Costs are read straight from that table, while the digits of a
 * run come from walking it backwards from the goal.
 */
#include "asm/constants.h"

#include <cstddef>
#include <deque>

namespace hexdelta {
namespace {

// A cell as 2^doublings * x + value; from 8 doublings on it no longer
// depends on x.
constexpr int kConstantLevel = 8;
constexpr uint8_t kUnreached = 255;
constexpr std::array<int, 3> kOpcodes = {2, 3, 9};  // "+", "-", "("

struct State {
  int doublings = 0;
  int value = 0;
  int digit = 0;
};

// A table for a known start holds only the constant level.
int Levels(bool startKnown) { return startKnown ? 1 : kConstantLevel + 1; }
// A known start already sits at the constant level and doubling cannot leave it, so its table
// needs no lower level.
int Lowest(bool startKnown) { return startKnown ? kConstantLevel : 0; }

bool Inside(const State& s, bool startKnown) {
  return s.doublings >= Lowest(startKnown) && s.doublings <= kConstantLevel &&
         s.digit >= 0 && s.digit <= 15;
}

// Valid only for states that pass Inside. Level 8, value 5, digit 3 gives 83 with a known start
// and 32851 with an unknown one.
size_t Index(const State& s, bool startKnown) {
  const int index = ((s.doublings - Lowest(startKnown)) * 256 + s.value) * 16 + s.digit;
  return static_cast<size_t>(index);
}

State Apply(int opcode, const State& s, int digit) {
  State next = s;
  next.digit = digit;
  if (opcode == 2) next.value = (s.value + 1) & 255;
  if (opcode == 3) next.value = (s.value + 255) & 255;
  if (opcode == 9) {
    next.value = (s.value * 2) & 255;
    next.doublings = s.doublings == kConstantLevel ? kConstantLevel : s.doublings + 1;
  }
  return next;
}

State Start(const CellChange& change, int from) {
  return change.startKnown ? State{kConstantLevel, change.start, from}
                           : State{0, 0, from};
}

State Goal(const CellChange& change, int to) {
  // A relative end lies at level 0, which the table of a known start lacks, so startKnown requires
  // endKnown.
  return {change.endKnown ? kConstantLevel : 0, change.end, to};
}

// Breadth-first over every value and digit the runs reach from the start.
const std::vector<uint8_t>& Distances(const CellChange& change, int from) {
  // By start value (256 for an unknown one) and first digit.
  static std::vector<std::vector<uint8_t>> tables(size_t{257} * 16);
  const int key = (change.startKnown ? change.start : 256) * 16 + (from & 15);
  std::vector<uint8_t>& dist = tables[static_cast<size_t>(key)];
  if (!dist.empty()) return dist;
  const bool known = change.startKnown;
  dist.assign(static_cast<size_t>(Levels(known)) * 256 * 16, kUnreached);
  std::deque<State> queue = {Start(change, from)};
  dist[Index(queue.front(), known)] = 0;
  while (!queue.empty()) {
    const State s = queue.front();
    queue.pop_front();
    const uint8_t next = static_cast<uint8_t>(dist[Index(s, known)] + 1);
    for (const int op : kOpcodes) {
      // An instruction decodes from the distance between neighbouring digits, so the next digit
      // lies `op` below or above this one.
      for (const int digit : {s.digit - op, s.digit + op}) {
        const State t = Apply(op, s, digit);
        // The queue runs in order of distance, so the first visit to a state is already the
        // shortest.
        if (!Inside(t, known) || dist[Index(t, known)] != kUnreached) continue;
        dist[Index(t, known)] = next;
        queue.push_back(t);
      }
    }
  }
  return dist;
}

}  // namespace

std::array<int32_t, 16> ConstantCosts(const CellChange& change, int from) {
  const std::vector<uint8_t>& dist = Distances(change, from);
  std::array<int32_t, 16> costs{};
  for (int to = 0; to < 16; ++to) {
    const uint8_t d = dist[Index(Goal(change, to), change.startKnown)];
    costs[static_cast<size_t>(to)] = d == kUnreached ? kNoConstant : d;
  }
  return costs;
}

std::vector<uint8_t> ConstantDigits(const CellChange& change, int from, int to) {
  const std::vector<uint8_t>& dist = Distances(change, from);
  const bool known = change.startKnown;
  State at = Goal(change, to);
  // The distance is the run's length, so the end must be one that ConstantCosts can reach. From
  // value 0 and digit 0 to value 2 on digit 4 it is 2, and the walk writes 4, then 2.
  std::vector<uint8_t> digits(dist[Index(at, known)]);
  // Walk back through states one step nearer the start.
  for (size_t left = digits.size(); left > 0; --left) {
    digits[left - 1] = static_cast<uint8_t>(at.digit);
    std::vector<State> before;
    for (const int digit : {at.digit - 2, at.digit + 2})
      before.push_back({at.doublings, (at.value + 255) & 255, digit});
    for (const int digit : {at.digit - 3, at.digit + 3})
      before.push_back({at.doublings, (at.value + 1) & 255, digit});
    const bool even = at.value % 2 == 0;
    for (const int digit : {at.digit - 9, at.digit + 9}) {
      // Two values double to the same even one modulo 256: 10 comes from 5 or 133.
      for (const int half : {at.value / 2, at.value / 2 + 128}) {
        if (!even) continue;
        if (at.doublings > 0) before.push_back({at.doublings - 1, half, digit});
        // The level saturates, so a state there may also come from the same level.
        if (at.doublings == kConstantLevel)
          before.push_back({kConstantLevel, half, digit});
      }
    }
    for (const State& b : before) {
      if (Inside(b, known) && dist[Index(b, known)] == left - 1) {
        at = b;
        break;
      }
    }
  }
  return digits;
}

}  // namespace hexdelta
