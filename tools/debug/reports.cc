// The debugger's lines about where the run stands and why it stopped.
#include <string>

#include "core/tape_view.h"
#include "debugger.h"

namespace hexdelta {

std::string CellName(int64_t address) {
  std::string name(1, '[');
  name += std::to_string(address);
  name.push_back(']');
  return name;
}

std::string WatchLabel(const Debugger& d, int number, int64_t address) {
  const auto named = d.watchNames.find(number);
  // A watch without an entry in watchNames gets the bare cell.
  return (named == d.watchNames.end() ? "" : named->second + " ") + CellName(address);
}

std::string DescribePlace(const Debugger& d) {
  const DebugSession& s = d.session;
  std::string text = "step " + std::to_string(s.steps);
  // After a halt there is no next position to name, so the step count stands alone.
  if (s.halted) return text;
  const int64_t position = NextPosition(s);
  text += ", position " + std::to_string(position);
  if (s.machine.skipDepth != 0) text += " (skipped)";
  const std::string line = DescribeSourceLine(d.lines, position);
  // An empty description adds nothing, which avoids a trailing comma.
  if (!line.empty()) text += ", " + line;
  return text;
}

std::string DescribeStop(const Debugger& d, const Stop& stop, bool backward) {
  std::string why;
  // The cases choose only the words before the colon; the place is added once, after the switch.
  switch (stop.reason) {
    case StopReason::kSteps:
      // The direction changes the words for this reason only; the others read the same both ways.
      why = backward ? "Stepped back" : "Stepped";
      break;
    case StopReason::kBreakpoint:
      why = "Breakpoint " + std::to_string(stop.number);
      break;
    case StopReason::kWatch:
      // The number serves both as text and as the key to the name. Watch 2 on x at address 38,
      // going from 0 to 5, gives "Watch 2 x [38] 0 -> 5".
      why = "Watch " + std::to_string(stop.number) + " " +
            WatchLabel(d, stop.number, stop.address) + " " +
            std::to_string(stop.before) + " -> " + std::to_string(stop.after);
      break;
    case StopReason::kLoopLeft:
      why = "Out of the loop";
      break;
    case StopReason::kHalted:
      why = "Halted";
      break;
    case StopReason::kEndOfInput:
      why = "End of input, the next step reads";
      break;
    case StopReason::kStartOfRun:
      why = "Start of the run";
      break;
    case StopReason::kPaused:
      why = "Interrupted";
      break;
  }
  return why + ": " + DescribePlace(d);
}

// Writes the same names in the same order each time, zeros included. Unlike DescribePlace it does
// not leave out the position after a halt.
std::string DescribeState(const Debugger& d) {
  const DebugSession& s = d.session;
  const MachineState& m = s.machine;
  return "step " + std::to_string(s.steps) + " position " +
         std::to_string(NextPosition(s)) + " pointer " + std::to_string(m.dataPointer) +
         " cell " + std::to_string(PeekCell(s.machine, m.dataPointer)) + " direction " +
         std::to_string(m.direction) + " skip " + std::to_string(m.skipDepth) + " halt " +
         std::to_string(m.haltCount) + " loops " + std::to_string(m.loopStack.size()) +
         " input " + std::to_string(s.io.inputNext) + " output " +
         std::to_string(s.io.outputNext);
}

}  // namespace hexdelta
