// A debugging session: one program run under control, stopped at
// breakpoints and watches, and taken back to any earlier step by restoring
// the nearest checkpoint before it and replaying from there. The terminal
// debugger and the playground's page both drive it.
//
// Steps count from the start of the run: the state "at step N" is the one
// after N steps, the next step being N + 1.
#ifndef HEXDELTA_DEBUG_SESSION_H_
#define HEXDELTA_DEBUG_SESSION_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "console/console.h"
#include "core/machine.h"
#include "debug/checkpoint_store.h"
#include "debug/recorded_io.h"

namespace hexdelta {

inline constexpr uint64_t kDefaultCheckpointInterval = uint64_t{1} << 22;

struct CellCondition {
  int64_t address = 0;
  Cell value = 0;
};

// Stops before the step at `position` when the condition, if any, holds.
struct Breakpoint {
  int number = 0;
  int64_t position = 0;
  std::optional<CellCondition> condition;
};

// Stops after a step that changes the cell.
struct Watch {
  int number = 0;
  int64_t address = 0;
  Cell value = 0;  // at the present step
};

enum class StopReason {
  kSteps,       // the steps asked for are done
  kBreakpoint,
  kWatch,
  kLoopLeft,    // next or finish came out of the loop
  kHalted,      // two halt marks in a row
  kEndOfInput,  // the next step reads, and the input has no more
  kStartOfRun,  // going back found no earlier stop
  kPaused,      // pauseRequested said so
};

struct Stop {
  StopReason reason = StopReason::kSteps;
  int number = 0;  // of the breakpoint or the watch
  int64_t address = 0;  // a watch's cell, and its value before and after the step
  Cell before = 0;
  Cell after = 0;
};

struct SessionOptions {
  uint64_t checkpointInterval = kDefaultCheckpointInterval;  // steps, at least
  size_t checkpointBudget = kDefaultCheckpointBudget;        // bytes
};

struct DebugSession {
  ProgramCode program;
  MachineState machine;
  Console console;
  RecordedIo io;
  EngineCache cache;        // for runs that stop at the breakpoints
  EngineCache replayCache;  // for replays, which stop at none
  CheckpointStore checkpoints;
  SessionOptions options;
  uint64_t steps = 0;
  bool halted = false;
  std::vector<Breakpoint> breakpoints;
  std::vector<Watch> watches;
  int lastNumber = 0;  // breakpoints and watches share their numbers
  // Asked now and then while a forward move runs: true pauses it (an
  // interrupt at the terminal, a time slice's end in the page).
  std::function<bool()> pauseRequested;

  DebugSession() = default;
  // The console points at `io`: a session stays where it was made.
  DebugSession(const DebugSession&) = delete;
  DebugSession& operator=(const DebugSession&) = delete;
};

// Starts the program at step 0; `session.io` must have its live input and
// sink set first.
void StartSession(DebugSession& session, ProgramCode program, const SessionOptions& options);

// The breakpoint's or watch's number. A position outside the program is
// the caller's to refuse.
int AddBreakpoint(DebugSession& session, int64_t position,
                  std::optional<CellCondition> condition);
int AddWatch(DebugSession& session, int64_t address);
// False when no breakpoint or watch has the number.
bool DeleteStopPoint(DebugSession& session, int number);
void DeleteAllStopPoints(DebugSession& session);

// The position of the next step, wrapped into the program; -1 after the halt.
int64_t NextPosition(const DebugSession& session);

// Forward. Each passes a breakpoint at the present position, so that going
// on from a stop moves on; none may be called once the program has halted.
// To the `count`-th stop at a breakpoint or a watch, or the end.
Stop Continue(DebugSession& session, uint64_t count);
// At most `count` steps, stopping early at a breakpoint or a watch.
Stop StepForward(DebugSession& session, uint64_t count);
// One step, or, when it enters a loop, the whole loop, to the step after it.
Stop Next(DebugSession& session);
// On to the step after the innermost loop ends; false when no loop is under
// way (the loop stack is empty and nothing is skipped).
bool Finish(DebugSession& session, Stop* stop);

// Backward. Each restores the nearest checkpoint before its target and
// replays to it: the state is the one the run had there, and the output
// written since stays written.
// `count` steps back, to step 0 at most.
Stop ReverseStep(DebugSession& session, uint64_t count);
// One step back, or, when the last step ended a loop, back to the step
// before the loop began.
Stop ReverseNext(DebugSession& session);
// Back to the latest stop at a breakpoint or a watch before the present,
// or to step 0 when there is none.
Stop ReverseContinue(DebugSession& session);
// To step `step`, which the run must have reached before.
void GoToStep(DebugSession& session, uint64_t step);

}  // namespace hexdelta

#endif  // HEXDELTA_DEBUG_SESSION_H_
