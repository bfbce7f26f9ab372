// Going back: each move finds its target by replaying the stretches between
// checkpoints, latest first, then replays to the target itself.
#include <optional>

#include "debug/session.h"
#include "debug/stepping.h"

namespace hexdelta {
namespace {

struct Candidate {
  uint64_t step = 0;
  Stop stop;
};

// The latest stop in the stretch from `from` on: a breakpoint at a step
// before `end`, a watch hit at a step up to `watchLast`. A stretch that
// watches nothing runs on the engine, from breakpoint to breakpoint.
std::optional<Candidate> LastStopIn(DebugSession& s, uint64_t from, uint64_t end,
                                    uint64_t watchLast) {
  ReplayTo(s, from);
  std::optional<Candidate> found;
  auto noteBreakpoint = [&] {
    const int number = BreakpointHere(s);
    if (number != 0 && s.steps < end && !(found && found->step == s.steps)) {
      found = Candidate{s.steps, Stop{StopReason::kBreakpoint, number}};
    }
  };
  noteBreakpoint();
  if (s.watches.empty()) {
    RunLimits limits;
    for (const Breakpoint& b : s.breakpoints) limits.breakpoints.push_back(b.position);
    while (s.steps < end) {
      limits.maxSteps = end - s.steps;
      const RunResult r = RunFast(s.machine, s.program, s.console, limits, &s.cache);
      s.steps += r.steps;
      s.halted = r.halted;
      FlushOutput(s.console);
      noteBreakpoint();
    }
    return found;
  }
  while (s.steps < watchLast && PlainStep(s)) {
    Stop changed;
    if (WatchChanged(s, &changed)) found = Candidate{s.steps, changed};
    noteBreakpoint();
  }
  return found;
}

// The latest step before `present` after which a skip began: the state
// then stands at the test that found 0.
std::optional<uint64_t> LastSkipStart(DebugSession& s, uint64_t present) {
  for (uint64_t end = present; end > 0;) {
    const uint64_t from = CheckpointAtOrBefore(s.checkpoints, end - 1).step;
    ReplayTo(s, from);
    std::optional<uint64_t> found;
    while (s.steps < end) {
      const uint64_t before = s.steps;
      const bool skipping = s.machine.skipDepth != 0;
      if (!PlainStep(s)) break;
      if (!skipping && s.machine.skipDepth != 0) found = before;
    }
    if (found) return found;
    end = from;
  }
  return std::nullopt;
}

// The step before the first test of the loop whose last test stands at
// step `lastTest`: the first test since that loop last ended, or since the
// run left a loop around it. Each look starts twice as far back, until it
// sees such an end or the start of the run.
uint64_t LoopStart(DebugSession& s, uint64_t lastTest, const LoopExit& loop) {
  for (uint64_t span = s.options.checkpointInterval;; span *= 2) {
    const uint64_t from =
        lastTest > span ? CheckpointAtOrBefore(s.checkpoints, lastTest - span).step : 0;
    ReplayTo(s, from);
    bool sawEnd = from == 0;
    std::optional<uint64_t> first;
    LoopExit tracked = loop;
    while (s.steps < lastTest) {
      const bool tested = TestsLoop(s, tracked);
      if (tested && !first) first = s.steps;
      if (!PlainStep(s)) break;
      if (StepEndsLoop(s, &tracked, tested)) {
        sawEnd = true;
        first.reset();
        tracked.skipping = false;
      }
    }
    if (sawEnd) return first.value_or(lastTest);
  }
}

}  // namespace

Stop ReverseStep(DebugSession& s, uint64_t count) {
  const bool toStart = count > s.steps;
  GoToStep(s, toStart ? 0 : s.steps - count);
  return Stop{toStart ? StopReason::kStartOfRun : StopReason::kSteps};
}

Stop ReverseContinue(DebugSession& s) {
  const uint64_t present = s.steps;
  uint64_t end = present;
  while (end > 0) {
    const uint64_t from = CheckpointAtOrBefore(s.checkpoints, end - 1).step;
    // A watch hit at `end` itself was not in the later stretch's reach.
    const std::optional<Candidate> found =
        LastStopIn(s, from, end, end == present ? end - 1 : end);
    if (found) {
      GoToStep(s, found->step);
      return found->stop;
    }
    end = from;
  }
  GoToStep(s, 0);
  return Stop{StopReason::kStartOfRun};
}

Stop ReverseNext(DebugSession& s) {
  const uint64_t present = s.steps;
  if (present == 0) return Stop{StopReason::kStartOfRun};
  const bool halted = s.halted;
  GoToStep(s, present - 1);
  if (halted) return Stop{};
  const bool skipping = s.machine.skipDepth != 0;
  PlainStep(s);
  const bool endedLoop = skipping && s.machine.skipDepth == 0;
  const std::optional<uint64_t> lastTest =
      endedLoop ? LastSkipStart(s, present) : std::nullopt;
  if (!lastTest) {
    GoToStep(s, present - 1);
    return Stop{};
  }
  ReplayTo(s, *lastTest);
  const LoopExit loop{NextPosition(s), s.machine.loopStack.size(), false};
  GoToStep(s, LoopStart(s, *lastTest, loop));
  return Stop{};
}

}  // namespace hexdelta
