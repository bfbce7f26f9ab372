#include "debug/session.h"

#include <algorithm>
#include <utility>

#include "core/tape_view.h"
#include "debug/stepping.h"

namespace hexdelta {
namespace {

// What ends a forward run, besides the halt and the end of the input.
struct ForwardGoal {
  uint64_t maxSteps = 0;  // 0: no cap
  uint64_t stops = 1;     // the breakpoint or watch hit to stop at
  // Next and finish: stop once the run is out of this loop.
  std::optional<LoopExit> loop;
};

// The fast engine threw at a read with no input left, its state lost:
// back to where its call began, then the reference path to the read.
Stop StopBeforeFailedRead(DebugSession& s, uint64_t callStart) {
  ReplayTo(s, callStart);
  while (!s.halted && PlainStep(s)) {
  }
  RefreshWatches(s);
  return Stop{s.halted ? StopReason::kHalted : StopReason::kEndOfInput};
}

// The steps one at a time, for the tests that the engine cannot make.
bool PlainForward(DebugSession& s, ForwardGoal& goal, uint64_t* hits, Stop* stop) {
  const bool tested = goal.loop && TestsLoop(s, *goal.loop);
  if (!PlainStep(s)) {
    *stop = Stop{StopReason::kEndOfInput};
    return true;
  }
  MaybeCheckpoint(s);
  Stop changed;
  if (WatchChanged(s, &changed) && ++*hits == goal.stops) {
    *stop = changed;
    return true;
  }
  if (goal.loop && !s.halted && StepEndsLoop(s, &*goal.loop, tested)) {
    *stop = Stop{StopReason::kLoopLeft};
    return true;
  }
  return false;
}

bool FastForward(DebugSession& s, const ForwardGoal& goal, uint64_t start,
                 const RunLimits& breakpoints, Stop* stop) {
  MaybeCheckpoint(s);  // a replay may have left the last one far behind
  RunLimits limits = breakpoints;
  uint64_t until = NextCheckpointStep(s);
  if (goal.maxSteps != 0) until = std::min(until, start + goal.maxSteps);
  limits.maxSteps = until - s.steps;
  const uint64_t callStart = s.steps;
  RunResult r;
  try {
    r = RunFast(s.machine, s.program, s.console, limits, &s.cache);
  } catch (const SessionConsoleFailure& failure) {
    if (!failure.readFailed) throw;
    *stop = StopBeforeFailedRead(s, callStart);
    return true;
  }
  s.steps += r.steps;
  s.halted = r.halted;
  FlushOutput(s.console);
  MaybeCheckpoint(s);
  return false;
}

// Steps on the reference path between two questions whether to pause.
constexpr uint64_t kPlainStepsPerPauseTest = uint64_t{1} << 14;

Stop RunForward(DebugSession& s, ForwardGoal goal) {
  const uint64_t start = s.steps;
  uint64_t sincePauseTest = 0;
  const bool plain = !s.watches.empty() || goal.loop.has_value();
  RunLimits breakpoints;
  for (const Breakpoint& b : s.breakpoints) breakpoints.breakpoints.push_back(b.position);
  uint64_t hits = 0;
  Stop stop;
  for (;;) {
    if (s.halted) return Stop{StopReason::kHalted};
    if (goal.maxSteps != 0 && s.steps - start == goal.maxSteps) return Stop{};
    // Each engine call passes a breakpoint at its start; only the run's own
    // first step may.
    if (s.steps != start) {
      const int number = BreakpointHere(s);
      if (number != 0 && ++hits == goal.stops) {
        return Stop{StopReason::kBreakpoint, number};
      }
    }
    if (s.pauseRequested && (!plain || ++sincePauseTest == kPlainStepsPerPauseTest)) {
      sincePauseTest = 0;
      if (s.pauseRequested()) return Stop{StopReason::kPaused};
    }
    const bool stopped = plain ? PlainForward(s, goal, &hits, &stop)
                               : FastForward(s, goal, start, breakpoints, &stop);
    if (stopped) return stop;
  }
}

}  // namespace

void StartSession(DebugSession& s, ProgramCode program, const SessionOptions& options) {
  s.program = std::move(program);
  s.options = options;
  s.options.checkpointInterval = std::max<uint64_t>(options.checkpointInterval, 1);
  s.checkpoints.budget = options.checkpointBudget;
  CreateTape(s.machine);
  AttachRecordedIo(s.io, s.console);
  s.halted = s.program.codeLength == 0;
  AddCheckpoint(&s.checkpoints, TakeCheckpoint(s.machine, 0, 0, 0));
}

int AddBreakpoint(DebugSession& s, int64_t position, std::optional<CellCondition> condition) {
  s.breakpoints.push_back(Breakpoint{++s.lastNumber, position, condition});
  return s.lastNumber;
}

int AddWatch(DebugSession& s, int64_t address) {
  s.watches.push_back(Watch{++s.lastNumber, address, PeekCell(s.machine, address)});
  return s.lastNumber;
}

bool DeleteStopPoint(DebugSession& s, int number) {
  const size_t before = s.breakpoints.size() + s.watches.size();
  std::erase_if(s.breakpoints, [number](const Breakpoint& b) { return b.number == number; });
  std::erase_if(s.watches, [number](const Watch& w) { return w.number == number; });
  return s.breakpoints.size() + s.watches.size() != before;
}

void DeleteAllStopPoints(DebugSession& s) {
  s.breakpoints.clear();
  s.watches.clear();
}

int64_t NextPosition(const DebugSession& s) {
  return s.halted ? -1 : WrapPosition(s.machine.position, s.program.codeLength);
}

Stop Continue(DebugSession& s, uint64_t count) {
  return RunForward(s, ForwardGoal{0, count, std::nullopt});
}

Stop StepForward(DebugSession& s, uint64_t count) {
  return RunForward(s, ForwardGoal{count, 1, std::nullopt});
}

Stop Next(DebugSession& s) {
  if (!NextStepOpens(s)) return StepForward(s, 1);
  const LoopExit loop{NextPosition(s), s.machine.loopStack.size(), false};
  return RunForward(s, ForwardGoal{0, 1, loop});
}

bool Finish(DebugSession& s, Stop* stop) {
  const std::vector<int64_t>& stack = s.machine.loopStack;
  LoopExit loop;
  if (s.machine.skipDepth != 0) {
    loop = LoopExit{-1, stack.size(), true};  // the skip's end ends its loop
  } else if (!stack.empty()) {
    loop = LoopExit{stack.back(), stack.size() - 1, false};
  } else {
    return false;
  }
  *stop = RunForward(s, ForwardGoal{0, 1, loop});
  return true;
}

void GoToStep(DebugSession& s, uint64_t step) {
  const bool ahead = !s.halted && step >= s.steps &&
                     CheckpointAtOrBefore(s.checkpoints, step).step <= s.steps;
  if (ahead) {
    ReplayForward(s, step);
  } else {
    ReplayTo(s, step);
  }
}

}  // namespace hexdelta
