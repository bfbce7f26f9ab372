// The terminal debugger: a session on the debug core, the source lines of
// its program, and the commands a person types, with gdb's names.
#ifndef HEXDELTA_TOOLS_DEBUG_DEBUGGER_H_
#define HEXDELTA_TOOLS_DEBUG_DEBUGGER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "debug/session.h"
#include "trace/source_lines.h"

namespace hexdelta {

struct Debugger {
  DebugSession session;
  SourceLines lines;
  std::vector<AsmCell> cells;  // the source's named cells; none for a digit file
  std::string programName;  // as given on the command line, for FILE:LINE
  std::map<int, std::string> watchNames;  // by watch number, for watches set by name
  std::vector<std::string> displays;  // shown after every stop
  std::string lastCommand;            // an empty line repeats it at a terminal
  // Where the debugger's own lines go, and its one-line errors.
  std::function<void(const std::string& text)> say;
  std::function<void(const std::string& text)> complain;
};

// Runs one command line; false after quit.
bool RunCommand(Debugger& d, const std::string& line);

// "[38]".
std::string CellName(int64_t address);
// "[38]", or "x [38]" for a watch set by the name x.
std::string WatchLabel(const Debugger& d, int number, int64_t address);
// "step 12, position 7 (skipped), L3 at a": where the run stands.
std::string DescribePlace(const Debugger& d);
// One line for a stop: why, then the place.
std::string DescribeStop(const Debugger& d, const Stop& stop, bool backward);
// The one line of `info state`.
std::string DescribeState(const Debugger& d);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_DEBUG_DEBUGGER_H_
