// Lines from the person at the debugger: commands, and the program's input
// when it reads the same standard input. A terminal gets line editing and
// history through libedit, when the build has it; anything else is read as
// plain lines.
#ifndef HEXDELTA_TOOLS_DEBUG_LINE_SOURCE_H_
#define HEXDELTA_TOOLS_DEBUG_LINE_SOURCE_H_

#include <string>

namespace hexdelta {

struct LineSource {
  int fd = 0;
  bool editing = false;  // libedit on a terminal
  std::string buffer;    // read from fd, not yet taken
  bool ended = false;
};

// A source on `fd`, with editing when it is a terminal and the build can.
LineSource OpenLineSource(int fd);

// A command line without its end; false at the end of the input. `prompt`
// is shown only when editing.
bool ReadCommandLine(LineSource& source, const char* prompt, std::string* line);

// Appends one line of program input to `bytes` as its bytes came, line end
// included (a terminal's line gets one); appends nothing at the end.
void ReadProgramLine(LineSource& source, std::string* bytes);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_DEBUG_LINE_SOURCE_H_
