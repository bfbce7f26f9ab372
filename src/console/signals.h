// Ending on a terminating signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGXCPU,
// SIGXFSZ) as the console ends a run: the output it holds goes out, a
// block-read input goes back to the end of the last line taken, and the
// process then ends by that same signal, so that its parent sees it.
#ifndef HEXDELTA_CONSOLE_SIGNALS_H_
#define HEXDELTA_CONSOLE_SIGNALS_H_

#include <cstddef>
#include <cstdint>

#include "console/console.h"

namespace hexdelta {

// Installs the handlers for `console`, leaving alone a signal that the
// process was started with ignored (as nohup or a background job leaves it).
void EndOnTerminatingSignals(Console& console);

// The end itself: sends `rest` (what an interrupted send still held), then
// the unsent bytes of the console and of its attached buffer, then those of
// its held output, then ends the process by `signal`. Uses only
// async-signal-safe calls.
[[noreturn]] void EndBySignal(Console& console, int signal, const uint8_t* rest,
                              size_t restSize);

}  // namespace hexdelta

#endif  // HEXDELTA_CONSOLE_SIGNALS_H_
