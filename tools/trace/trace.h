// Tracing a run: the engine's Step one instruction at a time, with a line of
// state per step.
//
// Trace columns, the state being the one after the step:
//   step   1-based step number
//   pos    position of the executed instruction
//   nib    its nibble (hex digit)
//   op     opcode, |nibble - previous nibble|
//   sym    the opcode's symbol
//   dp     data pointer
//   cell   the cell at the data pointer
//   dir    direction, 1 forward, 0 backward
//   skip   skip depth (not 0 while a loop body is skipped)
//   halt   halt marks executed in a row
//   stack  loop stack depth
#ifndef HEXDELTA_TOOLS_TRACE_TRACE_H_
#define HEXDELTA_TOOLS_TRACE_TRACE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/machine.h"

namespace hexdelta {

std::string TraceHeader();  // column names
// One line, no newline.
std::string FormatTraceLine(uint64_t step, int64_t position, Nibble nibble, int opcode,
                            const MachineState& stateAfter);

// More columns for lines that show chosen cells: "[A]" for address A, and
// that cell's value after the step, each column as wide as its name.
std::string CellsHeader(const std::vector<int64_t>& addresses);
std::string FormatCells(const MachineState& stateAfter,
                        const std::vector<int64_t>& addresses);

// One executed instruction, as the tracer sees it.
struct TracedStep {
  uint64_t step = 0;     // 1-based
  int64_t position = 0;  // of the executed instruction
  Nibble nibble = 0;
  int opcode = 0;
  int32_t skipDepthBefore = 0;  // not 0: the instruction was skipped
};

// Called after each step with the state after it (its position the next one
// the run executes, or -1 once it halted); false stops the run.
using StepObserver =
    std::function<bool(const TracedStep& step, const MachineState& after)>;

struct TracedRun {
  uint64_t steps = 0;
  bool halted = false;   // two halt marks in a row
  bool capped = false;   // stopped by the step cap
  bool stopped = false;  // stopped by the observer
};

// Runs the program from the state given, one turn of the reference loop
// (RunOneStep) at a time. A cap of 0 means none. A run stopped by the cap or the
// observer leaves the state ready to go on with another call.
TracedRun RunTraced(MachineState& m, const ProgramCode& program, Console& console,
                    uint64_t maxSteps, const StepObserver& observe);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_TRACE_TRACE_H_
