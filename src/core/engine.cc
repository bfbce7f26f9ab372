#include "core/machine.h"

namespace hexdelta {

RunResult RunFast(MachineState& m, const ProgramCode& program, Console& console,
                  uint64_t maxSteps) {
  return RunPlain(m, program, console, maxSteps);
}

}  // namespace hexdelta
