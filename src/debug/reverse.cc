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
  StepFacts facts;
  while (s.steps < watchLast && PlainStep(s, &facts)) {
    Stop changed;
    if (WatchChanged(s, &changed)) found = Candidate{s.steps, changed};
    noteBreakpoint();
  }
  return found;
}

// The earliest step before the loop that the run left at step `present`,
// whose depth after it is `depth`; nothing when the stretch from `from`
// may begin inside that loop. The loop's test repeats its opening bracket,
// so each pass looks like a loop of its own that ends at the same step; the
// first of them is the loop.
struct LoopStart {
  bool known = false;
  uint64_t step = 0;
};

LoopStart FindLoopStart(DebugSession& s, uint64_t from, uint64_t present, size_t depth) {
  struct Entry {
    uint64_t step;
    size_t depth;
  };
  ReplayTo(s, from);
  std::vector<Entry> open;
  LoopStart start;
  bool outside = false;  // a step of the stretch stood outside the loop
  StepFacts facts;
  while (s.steps < present) {
    const size_t now = s.machine.loopStack.size();
    const bool opens = NextStepOpens(s);
    if (now < depth || (now == depth && s.machine.skipDepth == 0 && !opens)) outside = true;
    if (opens) open.push_back({s.steps, now});
    if (!PlainStep(s, &facts)) break;
    while (!open.empty() && LeftLoops(s, open.back().depth, facts.popped)) {
      if (s.steps == present && (!start.known || open.back().step < start.step)) {
        start = LoopStart{true, open.back().step};
      }
      open.pop_back();
    }
  }
  if (!outside) return LoopStart{};
  if (!start.known) start = LoopStart{true, present - 1};
  return start;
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
  const size_t depth = s.machine.loopStack.size();
  GoToStep(s, present - 1);
  if (halted) return Stop{};
  const bool inside = s.machine.skipDepth != 0 || s.machine.loopStack.size() > depth;
  StepFacts facts;
  PlainStep(s, &facts);
  if (!inside || !LeftLoops(s, depth, facts.popped)) {
    GoToStep(s, present - 1);
    return Stop{};
  }
  // Back far enough to stand outside the loop, twice as far each time.
  for (uint64_t span = s.options.checkpointInterval;; span *= 2) {
    const uint64_t from =
        present > span ? CheckpointAtOrBefore(s.checkpoints, present - span).step : 0;
    const LoopStart start = FindLoopStart(s, from, present, depth);
    if (start.known || from == 0) {
      GoToStep(s, start.known ? start.step : present - 1);
      return Stop{};
    }
  }
}

}  // namespace hexdelta
