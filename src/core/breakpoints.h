// Breakpoints as one mark per program position, tested before each step.
#ifndef HEXDELTA_CORE_BREAKPOINTS_H_
#define HEXDELTA_CORE_BREAKPOINTS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hexdelta {

// Empty when no breakpoint lies in the program; positions outside it mark
// nothing.
inline std::vector<bool> BreakpointMarks(const std::vector<int64_t>& breakpoints,
                                         int64_t codeLength) {
  std::vector<bool> marks;
  for (const int64_t position : breakpoints) {
    if (position < 0 || position >= codeLength) continue;
    if (marks.empty()) marks.assign(static_cast<size_t>(codeLength), false);
    marks[static_cast<size_t>(position)] = true;
  }
  return marks;
}

// `position` wrapped into the program.
inline bool IsBreakpoint(const std::vector<bool>& marks, int64_t position) {
  return !marks.empty() && marks[static_cast<size_t>(position)];
}

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_BREAKPOINTS_H_
