/*
 * Runs a program one instruction at a time, hands each step to an observer and formats what that
 * observer may print. RunTraced notes the instruction first, executes it, then passes the note on
 * with the new state. The formatters return pieces of a row without a line end, for the caller to
 * join.
 */
#include "trace/trace.h"

#include <algorithm>
#include <cstdio>

#include "core/tape_view.h"

namespace hexdelta {

std::string TraceHeader() {
  char row[128];
  // These widths must match those in FormatTraceLine, or the names drift from their columns.
  std::snprintf(row, sizeof row, "%8s %6s %3s %3s %3s %6s %4s %3s %4s %4s %5s", "step",
                "pos", "nib", "op", "sym", "dp", "cell", "dir", "skip", "halt", "stack");
  return row;
}

std::string FormatTraceLine(uint64_t step, int64_t position, Nibble nibble, int opcode,
                            const MachineState& stateAfter) {
  char row[256];
  std::snprintf(row, sizeof row, "%8llu %6lld %3x %3d %3c %6lld %4u %3d %4d %4d %5zu",
                static_cast<unsigned long long>(step), static_cast<long long>(position),
                static_cast<unsigned>(nibble & 15U), opcode, OpcodeSymbol(opcode),
                static_cast<long long>(stateAfter.dataPointer),
                static_cast<unsigned>(PeekCell(stateAfter, stateAfter.dataPointer)),
                stateAfter.direction, stateAfter.skipDepth, stateAfter.haltCount,
                stateAfter.loopStack.size());
  return row;
}

namespace {

std::string CellName(int64_t address) {
  std::string name = "[";
  name.append(std::to_string(address)).push_back(']');
  return name;
}

}  // namespace

std::string CellsHeader(const std::vector<int64_t>& addresses) {
  std::string text;
  for (const int64_t a : addresses) {
    const std::string name = CellName(a);
    // Names are padded to 5 characters and set off by a space: "[7]" gets three spaces, "[1000]"
    // one. FormatCells must arrive at the same widths.
    text += std::string(name.size() < 5 ? 6 - name.size() : 1, ' ') + name;
  }
  return text;
}

std::string FormatCells(const MachineState& stateAfter,
                        const std::vector<int64_t>& addresses) {
  std::string text;
  for (const int64_t a : addresses) {
    const size_t width = std::max<size_t>(5, CellName(a).size());
    const std::string value = std::to_string(PeekCell(stateAfter, a));
    text += std::string(width + 1 - value.size(), ' ') + value;
  }
  return text;
}

TracedRun RunTraced(MachineState& m, const ProgramCode& program, Console& console,
                    uint64_t maxSteps, const StepObserver& observe) {
  TracedRun run;
  if (program.codeLength == 0) {
    run.halted = true;  // as the engine: nothing to execute
    return run;
  }
  RunResult result;
  for (;;) {
    // The cap counts the steps of this call, not those of earlier calls on the same state.
    if (maxSteps != 0 && result.steps == maxSteps) {
      run.capped = true;
      break;
    }
    TracedStep traced;
    // All of this is read before RunOneStep, which changes the position, previous nibble and skip
    // depth it comes from.
    traced.step = result.steps + 1;
    traced.position = WrapPosition(m.position, program.codeLength);
    traced.nibble = program.code[static_cast<size_t>(traced.position)];
    traced.opcode = DecodeOpcode(traced.nibble, m.previousNibble);
    traced.skipDepthBefore = m.skipDepth;
    const bool goOn = RunOneStep(m, program, console, result);
    // The observer also sees the step that halts, but its answer then has no effect: `stopped` is
    // set only when the run could have gone on.
    if (!observe(traced, m) && goOn) run.stopped = true;
    if (!goOn || run.stopped) break;
  }
  run.steps = result.steps;
  run.halted = result.halted;
  return run;
}

}  // namespace hexdelta
