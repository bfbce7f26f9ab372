/*
 * Adds up the totals of a run and turns them into text. CountStep is to be called once after each
 * step with the state that step left, and FormatSummary prints the sums. FormatEndState needs no
 * counting: it reads the final state of a run whose steps were not observed one by one.
 */
#include "trace/summary.h"

#include <algorithm>
#include <cstdio>

#include "core/tape_view.h"

namespace hexdelta {

void CountStep(const TracedStep& step, const MachineState& after, RunSummary* summary) {
  ++summary->steps;
  // The depth before the step decides, so an instruction that starts a skip counts as executed and
  // the one that ends it as skipped.
  if (step.skipDepthBefore != 0) {
    ++summary->skipped;
  } else {
    // The mask keeps the index within the 16 counters.
    ++summary->executed[static_cast<size_t>(step.opcode) & 15U];
  }
  summary->lowestAddress = std::min(summary->lowestAddress, after.dataPointer);
  summary->highestAddress = std::max(summary->highestAddress, after.dataPointer);
  summary->deepestStack = std::max(summary->deepestStack, after.loopStack.size());
  const TapeView tape = ViewTape(after);
  // Overwritten, not compared, so these give the span after the latest step; `end` is one past the
  // last cell.
  summary->tapeLowest = tape.first;
  summary->tapeHighest = tape.end - 1;
}

std::string FormatSummary(const RunSummary& summary, RunEnding ending) {
  std::string text;
  text +=
      "steps: " + std::to_string(summary.steps) + " (" + DescribeEnding(ending) + ")\n";
  text += "executed:";
  for (const OpcodeInfo& info : kOpcodeTable) {
    const uint64_t n = summary.executed[info.code];
    if (n == 0) continue;
    char entry[64];
    std::snprintf(entry, sizeof entry, " %d'%c'=%llu", info.code, info.symbol,
                  static_cast<unsigned long long>(n));
    text += entry;
  }
  text += "\nskipped: " + std::to_string(summary.skipped) + "\n";
  text += "data pointer span: " + std::to_string(summary.lowestAddress) + " to " +
          std::to_string(summary.highestAddress) + "\n";
  text += "tape span: " + std::to_string(summary.tapeLowest) + " to " +
          std::to_string(summary.tapeHighest) + "\n";
  text += "deepest loop stack: " + std::to_string(summary.deepestStack) + "\n";
  return text;
}

std::string FormatEndState(uint64_t steps, bool stateKnown, RunEnding ending,
                           const MachineState& m) {
  // Neither `steps` nor `m` is read here, as both may be out of date when the engine did not
  // return.
  if (!stateKnown) {
    return std::string("steps: not known (") + DescribeEnding(ending) +
           ", inside a block of the fast engine)\n";
  }
  const TapeView tape = ViewTape(m);
  return "steps: " + std::to_string(steps) + " (" + DescribeEnding(ending) + ")\n" +
         "tape span: " + std::to_string(tape.first) + " to " +
         std::to_string(tape.end - 1) + "\n" +
         "data pointer: " + std::to_string(m.dataPointer) + "\n" +
         "loop stack: " + std::to_string(m.loopStack.size()) + "\n";
}

}  // namespace hexdelta
