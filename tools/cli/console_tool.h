// The frame of a tool that runs a program on the process console.
#ifndef HEXDELTA_TOOLS_CLI_CONSOLE_TOOL_H_
#define HEXDELTA_TOOLS_CLI_CONSOLE_TOOL_H_

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"

namespace hexdelta {

// Parses the arguments after the tool's name with `parse`, whose status of -1
// means go on, then ends the process with the status of `run`. The run sees
// the console's read and write failures as ConsoleFailure; running out of
// memory still sends what the program wrote, then ends with
// kOutOfMemoryStatus and the tool's message. A terminating signal during the
// run ends the process as it ends the interpreter (console/signals.h).
int RunConsoleTool(const char* tool, int argc, char** argv,
                   const std::function<int(const std::vector<std::string>&)>& parse,
                   const std::function<int(Console&)>& run);

// A standard stream the tool was started without keeps its number taken by
// /dev/null opened the other way round, so that no file opened later lands
// there (a --input as standard input, a trace file as standard output),
// while every read or write on it still fails as on a closed one.
// RunConsoleTool does this first; a tool without that frame calls it itself.
void HoldClosedStandardStreams();

// The file `path` opened for reading, or -1 with the message written when it
// cannot be opened or is a folder.
int OpenInputFile(const char* tool, const std::string& path);

// Points the console's input at the file `path` for the program's reads;
// false, with the message written, when it cannot be opened.
bool OpenProgramInput(const char* tool, const std::string& path, Console& console);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_CLI_CONSOLE_TOOL_H_
