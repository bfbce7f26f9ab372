// The tracer's command line.
#ifndef HEXDELTA_TOOLS_TRACE_TRACE_OPTIONS_H_
#define HEXDELTA_TOOLS_TRACE_TRACE_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "native/engines.h"

namespace hexdelta {

struct TraceRequest {
  std::string program;  // "-": standard input
  std::string inputFile;
  std::string traceFile;
  std::string mapFile;
  uint64_t maxSteps = 0;
  uint64_t fromStep = 1;  // the window of steps that get a line
  uint64_t toStep = UINT64_MAX;
  std::vector<int64_t> breakpoints;
  std::vector<int64_t> cells;  // addresses shown on every line
  EngineKind engine = FastestEngine();  // for the steps that get no line
  bool summary = false;
  bool counts = false;
  bool source = false;
};

extern const char kTraceUsage[];

// Fills `request` from the arguments after the program name. Returns -1 to
// go on and trace, otherwise the status to exit with (after --help,
// --version or a wrong command line, with its message written).
int ParseTraceArguments(const std::vector<std::string>& args, TraceRequest* request);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_TRACE_TRACE_OPTIONS_H_
