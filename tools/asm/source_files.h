// Where assembly text comes from: the files read, and for every stretch of
// text the file it stands in and the macro expansion it belongs to.
#ifndef HEXDELTA_TOOLS_ASM_SOURCE_FILES_H_
#define HEXDELTA_TOOLS_ASM_SOURCE_FILES_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler.h"

namespace hexdelta {

struct SourcePoint {
  int line = 0;
  int column = 0;
  int32_t place = 0;  // index into AsmSources::places
};

struct SourcePlace {
  int32_t file = 0;        // index into AsmSources::names
  bool expansion = false;  // a macro's body called at `from`; else a file's
  SourcePoint from;        // own text, included at `from` (file 0: from nowhere)
  std::string macro;       // the macro expanded
};

struct AsmSources {
  std::vector<std::string> names;  // as messages show them; [0] is the main source
  std::deque<std::string> texts;   // by file; a deque, so that views stay valid
  std::vector<SourcePlace> places;  // [0]: the main source's own text
  std::vector<int32_t> filePlaces;  // by file: the place of its own text
  std::string mainFolder;           // where the main source's includes start
  std::vector<std::string> includeDirs;
};

AsmSources MainSource(std::string_view text, const AsmOptions& options);

// The file an include names, looked for beside the including file, then in
// each include folder in turn; false with `err` when none has it.
bool FindInclude(const AsmSources& sources, int32_t includingFile, const std::string& name,
                 std::string* path, std::string* err);

// Reads an included file and gives it a place of its own, entered at `from`;
// returns that place, or -1 with `err`.
int32_t AddIncludedFile(AsmSources* sources, const std::string& path, SourcePoint from,
                        std::string* err);

// The point in a file's own text that a point in an expansion came from:
// the outermost call.
SourcePoint CallSite(const AsmSources& sources, SourcePoint at);
// By place: the line of the main source that its text came from, through
// calls and includes (place 0, the main source's own text: 0).
std::vector<int> MainLines(const AsmSources& sources);

// Gives each diagnostic its file and a note for every call it stands in, in
// line order, each cause once; warnings only when there is no error.
std::vector<AsmDiagnostic> Resolved(const AsmSources& sources,
                                    const std::vector<AsmDiagnostic>& diagnostics);

// The diagnostics that are errors, not warnings or notes.
size_t ErrorCount(const std::vector<AsmDiagnostic>& diagnostics);

AsmDiagnostic DiagnosticAt(SourcePoint at, std::string message,
                           AsmSeverity severity = AsmSeverity::kError);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_SOURCE_FILES_H_
