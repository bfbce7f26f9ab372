// The course of a skip. While a loop body is skipped the run goes straight
// and the tape plays no part, so where a skip ends depends only on where it
// starts, its direction, the nibble before and its depth. After the first
// instruction every pass over the program decodes alike, so each changes
// the depth by the same amount, and a skip that laps the program many times
// is worked out from that change (the depth wraps as 32 bits).
#ifndef HEXDELTA_CORE_SKIP_H_
#define HEXDELTA_CORE_SKIP_H_

#include <cstdint>
#include <vector>

#include "core/machine.h"

namespace hexdelta {

struct SkipStart {
  int64_t position;  // wrapped: the first instruction to skip
  int32_t direction;
  int32_t previous;  // the nibble executed before it
  int32_t depth;     // not 0
};

inline constexpr uint64_t kNever = UINT64_MAX;

struct SkipCourse {
  uint64_t length;            // instructions up to the one that ends it; kNever
  uint64_t beforeBreakpoint;  // instructions before one at a breakpoint; kNever
};

SkipCourse PlanSkip(const ProgramCode& program, const std::vector<bool>& breakpoints,
                    const SkipStart& start);

// Where the skip stands after `steps` (1 .. its length) instructions.
struct SkipPlace {
  int64_t position;  // wrapped, of the last instruction skipped
  int32_t nibble;    // its nibble
  int32_t depth;     // 0 when the skip has ended
};

SkipPlace SkipAfter(const ProgramCode& program, const SkipStart& start, uint64_t steps);

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_SKIP_H_
