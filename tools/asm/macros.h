// Macros and includes: more text to read, from a macro's body or a file,
// in the place of one statement.
#ifndef HEXDELTA_TOOLS_ASM_MACROS_H_
#define HEXDELTA_TOOLS_ASM_MACROS_H_

#include <string>

#include "asm/parse_state.h"

namespace hexdelta {

// "macro NAME PARAM..." up to its "end": kept, not read as code.
void ParseMacroDefinition(ParseState& p, SourcePoint at);
// "NAME ARG..." to the end of the line: the body is read next.
void ParseMacroCall(ParseState& p, const Macro& macro, SourcePoint at);
// include "FILE": the file is read next, once in a whole assembly.
void ParseInclude(ParseState& p, SourcePoint at);
// Goes back to the text that an expansion or include interrupted; false at
// the end of the main source.
bool ResumeOuterText(ParseState& p);

// In a macro's body, the argument for the parameter named at the current
// place, which it then passes; else null, and nothing is read.
const MacroArg* TakeParameter(ParseState& p);
// The cell a name in the text stands for: an argument's cell, a cell the
// expansion declares, or the name itself. `declaring`: a "cell" statement,
// which makes a name of the body local to the expansion. Empty, after a
// report at `at`, for an argument that is no cell.
std::string CellName(ParseState& p, const std::string& name, bool declaring,
                     SourcePoint at);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_MACROS_H_
