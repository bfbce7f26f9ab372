/*
 * Moves the session by single steps or by replay, keeping the step count, the halt flag, the
 * machine and the I/O offsets in agreement. A replay restores a checkpoint, rewinds the I/O to its
 * offsets and runs the engine for the steps that remain. Each move flushes the output, so that
 * outputNext is up to date when a checkpoint records it.
 */
#include "debug/stepping.h"

#include <algorithm>

#include "core/opcodes.h"
#include "core/tape_view.h"

namespace hexdelta {
namespace {

int32_t NextOpcode(const DebugSession& s) {
  const MachineState& m = s.machine;
  const int64_t position = WrapPosition(m.position, s.program.codeLength);
  return DecodeOpcode(s.program.code[static_cast<size_t>(position)], m.previousNibble);
}

// A larger tape makes a checkpoint dearer: it comes no more often than the
// tape's cells, so that copying it costs about a step per cell.
uint64_t CheckpointInterval(const DebugSession& s) {
  return std::max(s.options.checkpointInterval, static_cast<uint64_t>(TapeSize(s.machine)));
}

}  // namespace

bool PlainStep(DebugSession& s) {
  const uint64_t inputBefore = s.io.inputNext;
  RunResult result;
  try {
    // If this throws, halted keeps its value and the step is not counted.
    s.halted = !RunOneStep(s.machine, s.program, s.console, result);
  } catch (const SessionConsoleFailure& failure) {
    if (!failure.readFailed) throw;
    // A read fails before it changes the machine; only the bytes of a last
    // line without its end were taken.
    s.io.inputNext = inputBefore;
    // Bytes still buffered here would otherwise be read twice, since the recording now supplies
    // them again.
    s.console.inputNext = s.console.inputEnd = 0;
    return false;
  }
  ++s.steps;
  FlushOutput(s.console);
  return true;
}

bool NextStepOpens(const DebugSession& s) {
  return s.machine.skipDepth == 0 && IsOpeningBracket(NextOpcode(s), s.machine.direction);
}

bool TestsLoop(const DebugSession& s, const LoopExit& loop) {
  return NextStepOpens(s) && s.machine.loopStack.size() == loop.depth &&
         WrapPosition(s.machine.position, s.program.codeLength) == loop.position;
}

bool StepEndsLoop(const DebugSession& s, LoopExit* loop, bool tested) {
  // Only a skip begun at the loop's own test counts; the end of an inner loop's skip must not pass
  // for this loop's end.
  if (tested && s.machine.skipDepth != 0) {
    loop->skipping = true;
    return false;
  }
  if (loop->skipping && s.machine.skipDepth == 0) return true;
  // With depth 2, the stack may drop to 2 between passes; a size of 1 means an outer loop was
  // left.
  return s.machine.loopStack.size() < loop->depth;
}

int BreakpointHere(const DebugSession& s) {
  if (s.halted || s.breakpoints.empty()) return 0;
  const int64_t position = WrapPosition(s.machine.position, s.program.codeLength);
  for (const Breakpoint& b : s.breakpoints) {
    if (b.position != position) continue;
    // A condition that fails lets a later breakpoint at the same position be tried.
    if (!b.condition || PeekCell(s.machine, b.condition->address) == b.condition->value) {
      return b.number;
    }
  }
  return 0;
}

bool WatchChanged(DebugSession& s, Stop* stop) {
  bool changed = false;
  for (Watch& w : s.watches) {
    const Cell now = PeekCell(s.machine, w.address);
    // The loop goes on after the first hit, or another cell changed by this step would be reported
    // at a later one.
    if (now == w.value) continue;
    if (!changed) *stop = Stop{StopReason::kWatch, w.number, w.address, w.value, now};
    changed = true;
    w.value = now;
  }
  return changed;
}

void RefreshWatches(DebugSession& s) {
  for (Watch& w : s.watches) w.value = PeekCell(s.machine, w.address);
}

void ReplayForward(DebugSession& s, uint64_t step) {
  // For an earlier step the unsigned difference would wrap to a huge count.
  if (step > s.steps) {
    const RunResult r = RunFast(s.machine, s.program, s.console,
                                RunLimits{step - s.steps, {}}, &s.replayCache);
    s.steps += r.steps;
    s.halted = r.halted;
    FlushOutput(s.console);
  }
  // Needed even when no step ran, because ReplayTo has just swapped the machine's state.
  RefreshWatches(s);
}

void ReplayTo(DebugSession& s, uint64_t step) {
  const Checkpoint& c = CheckpointAtOrBefore(s.checkpoints, step);
  RestoreCheckpoint(c, &s.machine);
  RewindRecordedIo(s.io, s.console, c.inputOffset, c.outputOffset);
  s.steps = c.step;
  s.halted = false;
  ReplayForward(s, step);
}

uint64_t NextCheckpointStep(const DebugSession& s) {
  const uint64_t due = CheckpointAtOrBefore(s.checkpoints, s.steps).step + CheckpointInterval(s);
  // One the budget could not keep is not tried again at every step.
  return due > s.steps ? due : s.steps + CheckpointInterval(s);
}

void MaybeCheckpoint(DebugSession& s) {
  const uint64_t due = CheckpointAtOrBefore(s.checkpoints, s.steps).step + CheckpointInterval(s);
  if (s.halted || s.steps < due) return;
  AddCheckpoint(&s.checkpoints,
                TakeCheckpoint(s.machine, s.steps, s.io.inputNext, s.io.outputNext));
}

}  // namespace hexdelta
