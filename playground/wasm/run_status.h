// How a call into the playground's library ended. The page learns the names
// from hexdelta_status_name, so this is the one list of them.
#ifndef HEXDELTA_PLAYGROUND_WASM_RUN_STATUS_H_
#define HEXDELTA_PLAYGROUND_WASM_RUN_STATUS_H_

#include <cstdint>

namespace hexdelta {

enum class RunStatus : int32_t {
  kHalted,            // two halt marks in a row, or nothing to execute
  kStepLimit,         // the run's step limit was reached
  kSourceUnreadable,  // the source file could not be loaded
  kOutOfMemory,       // the machine needed more memory than the instance has
  kBreakpoint,        // stopped before the step at a breakpoint
  kStepped,           // the steps asked for are done
  kRunning,           // the time slice ended; another call goes on
  kStartOfRun,        // going back reached the first step
};

}  // namespace hexdelta

#endif  // HEXDELTA_PLAYGROUND_WASM_RUN_STATUS_H_
