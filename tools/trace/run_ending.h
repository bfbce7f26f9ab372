// How a run of one of the tools ended, and the words for it.
#ifndef HEXDELTA_TOOLS_TRACE_RUN_ENDING_H_
#define HEXDELTA_TOOLS_TRACE_RUN_ENDING_H_

namespace hexdelta {

enum class RunEnding { kHalted, kStepCap, kBreakpoint, kEndOfInput, kWriteFailed };

inline const char* DescribeEnding(RunEnding ending) {
  switch (ending) {
    case RunEnding::kHalted:
      return "halted";
    case RunEnding::kStepCap:
      return "stopped at the step limit";
    case RunEnding::kBreakpoint:
      return "stopped at a breakpoint";
    case RunEnding::kEndOfInput:
      return "the input ended while the program was reading a line";
    case RunEnding::kWriteFailed:
      return "standard output could not be written";
  }
  return "";
}

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_TRACE_RUN_ENDING_H_
