#include "core/skip.h"

#include <algorithm>

#include "core/breakpoints.h"
#include "core/opcodes.h"

namespace hexdelta {
namespace {

// The depth change of one skipped instruction.
uint32_t DepthChange(int32_t nibble, int32_t previous, int32_t direction) {
  const int32_t opcode = DecodeOpcode(nibble, previous);
  if (IsOpeningBracket(opcode, direction)) return 1;
  if (IsClosingBracket(opcode, direction)) return UINT32_MAX;
  return 0;
}

// Walks the instructions after the first one: a pass over the program, each
// decoded against its neighbour.
struct Walk {
  const ProgramCode& program;
  int64_t position;
  int32_t previous;
  int64_t step;

  uint32_t Next(int32_t direction) {
    position = WrapPosition(position + step, program.codeLength);
    const int32_t nibble = program.code[static_cast<size_t>(position)];
    const uint32_t change = DepthChange(nibble, previous, direction);
    previous = nibble;
    return change;
  }
};

Walk WalkAfterFirst(const ProgramCode& program, const SkipStart& start) {
  return Walk{program, start.position, program.code[static_cast<size_t>(start.position)],
              DirectionStep(start.direction)};
}

// The inverse of an odd number modulo 2^32.
uint32_t OddInverse(uint32_t odd) {
  uint32_t x = odd;  // right in the lowest 3 bits; each round doubles that
  for (int i = 0; i < 4; ++i) x *= 2 - odd * x;
  return x;
}

// The fewest passes k with k * lapChange == want (mod 2^32); kNever if none.
uint64_t PassesFor(uint32_t want, uint32_t lapChange) {
  if (lapChange == 0) return want == 0 ? 0 : kNever;
  const int shift = __builtin_ctz(lapChange);
  if ((want & ((uint32_t{1} << shift) - 1)) != 0) return kNever;
  const uint32_t k = (want >> shift) * OddInverse(lapChange >> shift);
  return shift == 0 ? k : k & ((uint32_t{1} << (32 - shift)) - 1);
}

}  // namespace

SkipCourse PlanSkip(const ProgramCode& program, const std::vector<bool>& breakpoints,
                    const SkipStart& start) {
  const auto length = static_cast<uint64_t>(program.codeLength);
  SkipCourse course{kNever, kNever};
  if (!breakpoints.empty()) {
    int64_t position = start.position;
    for (uint64_t i = 0; i < length; ++i) {
      if (IsBreakpoint(breakpoints, position)) {
        course.beforeBreakpoint = i;
        break;
      }
      position =
          WrapPosition(position + DirectionStep(start.direction), program.codeLength);
    }
  }
  const uint32_t first = static_cast<uint32_t>(start.depth) +
                         DepthChange(program.code[static_cast<size_t>(start.position)],
                                     start.previous, start.direction);
  if (first == 0) {
    course.length = 1;
    return course;
  }
  // Most skips end within the first pass, and the walk stops there; the
  // change of a whole pass is what that walk has added up at its end.
  uint32_t lapChange = 0;
  Walk lap = WalkAfterFirst(program, start);
  for (uint64_t j = 1; j <= length; ++j) {
    lapChange += lap.Next(start.direction);
    if (first + lapChange == 0) {
      course.length = 1 + j;
      return course;
    }
  }
  // After k passes and j more instructions the depth is
  // first + k * lapChange + (the change of those j), and k is at least 1.
  Walk walk = WalkAfterFirst(program, start);
  uint32_t prefix = 0;
  for (uint64_t j = 1; j <= length; ++j) {
    prefix += walk.Next(start.direction);
    const uint64_t passes = PassesFor(0U - (first + prefix), lapChange);
    if (passes == kNever) continue;
    course.length = std::min(course.length, 1 + passes * length + j);
  }
  return course;
}

SkipPlace SkipAfter(const ProgramCode& program, const SkipStart& start, uint64_t steps) {
  const auto length = static_cast<uint64_t>(program.codeLength);
  uint32_t depth = static_cast<uint32_t>(start.depth) +
                   DepthChange(program.code[static_cast<size_t>(start.position)],
                               start.previous, start.direction);
  Walk walk = WalkAfterFirst(program, start);
  const uint64_t rest = steps - 1;
  if (rest >= length) {
    uint32_t lapChange = 0;
    Walk lap = WalkAfterFirst(program, start);
    for (uint64_t j = 0; j < length; ++j) lapChange += lap.Next(start.direction);
    depth += static_cast<uint32_t>(rest / length) * lapChange;
  }
  for (uint64_t j = 0; j < rest % length; ++j) depth += walk.Next(start.direction);
  return SkipPlace{walk.position, program.code[static_cast<size_t>(walk.position)],
                   static_cast<int32_t>(depth)};
}

}  // namespace hexdelta
