/*
 * Formats the --stats report, with the facts that hold after any ending first and those that need
 * a known state last. When stateKnown is false the text ends after the seconds with a line that
 * says so, and neither the machine nor the step count is read.
 */
#include "run/run_stats.h"

#include <cstdio>

#include "core/tape_view.h"

namespace hexdelta {

std::string FormatRunStats(const RunStats& stats, const MachineState& m) {
  char line[160];
  std::string text = std::string("ended: ") + DescribeEnding(stats.ending) + "\n";
  text += std::string("engine: ") + EngineName(stats.engine) + "\n";
  if (stats.engine == EngineKind::kNative) {
    std::snprintf(line, sizeof line,
                  "chains compiled: %llu (%llu blocks, %llu flushes) in %.6f seconds\n",
                  static_cast<unsigned long long>(stats.tier.chains),
                  static_cast<unsigned long long>(stats.tier.blocks),
                  static_cast<unsigned long long>(stats.tier.flushes), stats.tier.seconds);
    text += line;
  }
  std::snprintf(line, sizeof line, "seconds: %.6f\n", stats.seconds);
  text += line;
  if (!stats.stateKnown) {
    return text + "steps: not known (the engine was inside a block)\n";
  }
  text += "steps: " + std::to_string(stats.steps) + "\n";
  // Avoids dividing by zero when the clock has not moved. 3000000 steps in 1.5 seconds are written
  // as 2e+06.
  if (stats.seconds > 0) {
    std::snprintf(line, sizeof line, "steps per second: %.4g\n",
                  static_cast<double>(stats.steps) / stats.seconds);
    text += line;
  }
  const TapeView tape = ViewTape(m);
  // The view's end is one past the last cell: first -2 and end 6 give "-2 to 5 (8 cells)".
  text += "tape span: " + std::to_string(tape.first) + " to " +
          std::to_string(tape.end - 1) + " (" + std::to_string(tape.end - tape.first) +
          " cells)\n";
  text += "data pointer: " + std::to_string(m.dataPointer) + "\n";
  text += "loop stack at the end: " + std::to_string(m.loopStack.size()) + "\n";
  text += "deepest loop stack: " + std::to_string(stats.deepestLoopStack) + "\n";
  return text;
}

}  // namespace hexdelta
