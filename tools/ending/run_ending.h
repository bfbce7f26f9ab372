// How a run of one of the tools ended: the words for it and the exit status
// it gives.
#ifndef HEXDELTA_TOOLS_ENDING_RUN_ENDING_H_
#define HEXDELTA_TOOLS_ENDING_RUN_ENDING_H_

namespace hexdelta {

enum class RunEnding { kHalted, kStepCap, kBreakpoint, kEndOfInput, kWriteFailed };

// The statuses of the endings other than a halt (0); those of a tool's own
// failures are in cli/cli.h.
inline constexpr int kStepCapStatus = 4;
inline constexpr int kEndOfInputStatus = 5;
inline constexpr int kWriteFailureStatus = 6;
inline constexpr int kBreakpointStatus = 7;

const char* DescribeEnding(RunEnding ending);
int StatusOf(RunEnding ending);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ENDING_RUN_ENDING_H_
