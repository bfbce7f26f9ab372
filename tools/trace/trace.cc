#include "trace/trace.h"

#include <cstdio>

namespace hexdelta {

std::string TraceHeader() {
  char row[128];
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

Cell PeekCell(const MachineState& m, int64_t address) {
  if (!m.tape || address < -m.tapeOffset || address >= m.tapeEnd) return 0;
  return m.tape[static_cast<size_t>(address + m.tapeBase)];
}

TracedRun RunTraced(MachineState& m, const ProgramCode& program, Console& console,
                    uint64_t maxSteps, const StepObserver& observe) {
  TracedRun run;
  if (program.codeLength == 0) {
    run.halted = true;  // as the engine: nothing to execute
    return run;
  }
  for (;;) {
    if (maxSteps != 0 && run.steps == maxSteps) {
      run.capped = true;
      return run;
    }
    TracedStep traced;
    traced.step = run.steps + 1;
    traced.position = WrapPosition(m.position, program.codeLength);
    traced.nibble = program.code[static_cast<size_t>(traced.position)];
    const int difference = traced.nibble - m.previousNibble;
    traced.opcode = difference < 0 ? -difference : difference;
    traced.skipDepthBefore = m.skipDepth;
    m.position = Step(m, program, m.position, console);
    ++run.steps;
    const bool goOn = observe(traced, m);
    if (m.position < 0) {
      run.halted = true;
      return run;
    }
    m.position += m.direction != 0 ? 1 : -1;
    if (!goOn) {
      run.stopped = true;
      return run;
    }
  }
}

}  // namespace hexdelta
