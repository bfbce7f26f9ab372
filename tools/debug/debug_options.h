// The debugger's command line.
#ifndef HEXDELTA_TOOLS_DEBUG_DEBUG_OPTIONS_H_
#define HEXDELTA_TOOLS_DEBUG_DEBUG_OPTIONS_H_

#include <cstddef>
#include <string>
#include <vector>

namespace hexdelta {

struct DebugRequest {
  std::string program;      // a digit file, or an assembler source (.hda)
  std::string inputFile;    // empty: the program reads standard input
  std::string commandFile;  // -x
  bool batch = false;       // no commands from a terminal; end after the last
  size_t checkpointMebibytes = 256;
};

extern const char kDebugUsage[];

// Fills `request` from the arguments after the tool's name. Returns -1 to go
// on, otherwise the status to exit with (after --help, --version or a wrong
// command line, with its message written).
int ParseDebugArguments(const std::vector<std::string>& args, DebugRequest* request);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_DEBUG_DEBUG_OPTIONS_H_
