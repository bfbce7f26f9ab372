// What the session's forward and backward moves share: single steps on the
// reference path, the tests made between steps, replays and checkpoints.
#ifndef HEXDELTA_DEBUG_STEPPING_H_
#define HEXDELTA_DEBUG_STEPPING_H_

#include <cstddef>
#include <cstdint>

#include "debug/session.h"

namespace hexdelta {

// One step on the reference path. False when it would read past the end of
// the input; the state, input read included, is then as before it.
bool PlainStep(DebugSession& s);

// Whether the next step opens a loop: an opening bracket met outside a skip.
bool NextStepOpens(const DebugSession& s);

// A loop as the run meets it: its opening bracket, and the depth of the
// loop stack before it. Each pass comes back to that bracket for the test
// (a jump back lands just before it, or a short way round leads to it), so
// the loop is over when a skip begun there ends, or when the run leaves a
// loop around it.
struct LoopExit {
  int64_t position = 0;
  size_t depth = 0;
  bool skipping = false;  // the test found 0 and the body is being skipped
};

// Whether the step the run takes next is the loop's test.
bool TestsLoop(const DebugSession& s, const LoopExit& loop);
// After a step (`tested`: it was the loop's test), whether it ended the loop.
bool StepEndsLoop(const DebugSession& s, LoopExit* loop, bool tested);

// The number of the breakpoint the run stands at, its condition holding;
// 0 when there is none.
int BreakpointHere(const DebugSession& s);

// The first watch whose cell differs from its recorded value, with every
// watch's value brought up to date; false when none changed.
bool WatchChanged(DebugSession& s, Stop* stop);
void RefreshWatches(DebugSession& s);

// Restores the latest checkpoint at or before `step` and replays to it on
// the fast engine, whatever the present.
void ReplayTo(DebugSession& s, uint64_t step);
// Replays from the present to `step`, which the run has reached before.
void ReplayForward(DebugSession& s, uint64_t step);

// Takes a checkpoint when the last one lies a whole interval back.
void MaybeCheckpoint(DebugSession& s);
// The step of the next checkpoint the run will take; always ahead.
uint64_t NextCheckpointStep(const DebugSession& s);

}  // namespace hexdelta

#endif  // HEXDELTA_DEBUG_STEPPING_H_
