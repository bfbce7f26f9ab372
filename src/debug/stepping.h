// What the session's forward and backward moves share: single steps on the
// reference path, the tests made between steps, replays and checkpoints.
#ifndef HEXDELTA_DEBUG_STEPPING_H_
#define HEXDELTA_DEBUG_STEPPING_H_

#include <cstddef>
#include <cstdint>

#include "debug/session.h"

namespace hexdelta {

struct StepFacts {
  bool popped = false;  // a closing bracket jumped back to its loop's start
};

// One step on the reference path. False when it would read past the end of
// the input; the state, input read included, is then as before it.
bool PlainStep(DebugSession& s, StepFacts* facts);

// Whether the next step opens a loop: an opening bracket met outside a skip.
bool NextStepOpens(const DebugSession& s);

// Whether the run has come out of every loop deeper than `depth`: no more
// entries on the loop stack, no skip under way, and the last step not the
// jump back to a loop's test.
bool LeftLoops(const DebugSession& s, size_t depth, bool popped);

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

// Takes a checkpoint when the last one lies a whole interval back.
void MaybeCheckpoint(DebugSession& s);
// The step of the next checkpoint the run will take; always ahead.
uint64_t NextCheckpointStep(const DebugSession& s);

}  // namespace hexdelta

#endif  // HEXDELTA_DEBUG_STEPPING_H_
