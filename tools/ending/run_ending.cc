/*
 * Gives each way a run can end its words and its exit status, through two switches over the same
 * endings, so a new ending needs a case in both.
 */
#include "ending/run_ending.h"

namespace hexdelta {

const char* DescribeEnding(RunEnding ending) {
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
  // Reached only by a value that is none of the enumerators.
  return "";
}

int StatusOf(RunEnding ending) {
  switch (ending) {
    case RunEnding::kHalted:
      return 0;
    case RunEnding::kStepCap:
      return kStepCapStatus;
    case RunEnding::kBreakpoint:
      return kBreakpointStatus;
    case RunEnding::kEndOfInput:
      return kEndOfInputStatus;
    case RunEnding::kWriteFailed:
      return kWriteFailureStatus;
  }
  return 0;
}

}  // namespace hexdelta
