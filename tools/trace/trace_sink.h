// The tracer's lines on their way to their file: buffered, and held where a
// terminating signal sends them too (the console's held output), so that a
// trace stopped by one keeps every line of the steps before.
#ifndef HEXDELTA_TOOLS_TRACE_TRACE_SINK_H_
#define HEXDELTA_TOOLS_TRACE_TRACE_SINK_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "console/console.h"

namespace hexdelta {

struct TraceSink {
  Console* console = nullptr;
  HeldOutput held;  // its fd is where the lines go
  std::unique_ptr<uint8_t[]> buffer;
  size_t size = 0;
  bool failed = false;  // a write failed; lines are dropped from then on
};

// The one sink of the process, which a signal may read until it ends.
TraceSink& ProcessTraceSink();

// Makes the sink write to `fd`, its lines sent by the console's signal end.
void OpenTraceSink(Console& console, int fd, TraceSink& sink);
void EmitTrace(TraceSink& sink, const std::string& text);
void FlushTrace(TraceSink& sink);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_TRACE_TRACE_SINK_H_
