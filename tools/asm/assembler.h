// The assembler: symbol text to a program file, and a program back to symbols.
#ifndef HEXDELTA_TOOLS_ASM_ASSEMBLER_H_
#define HEXDELTA_TOOLS_ASM_ASSEMBLER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/source_map.h"

namespace hexdelta {

inline constexpr size_t kDefaultMaxDepth = 1000;
// What hexdelta-asm allows, on a stack made for it.
inline constexpr size_t kToolMaxDepth = 100000;

enum class AsmSeverity : uint8_t { kError, kWarning, kNote };

struct AsmDiagnostic {
  int line = 0;    // 1-based
  int column = 0;  // 1-based, in bytes
  std::string message = "";
  std::string file = "";  // the included file it stands in; empty for the main source
  AsmSeverity severity = AsmSeverity::kError;
  int32_t place = 0;  // while assembling: the text's place, made into `file` and notes
};

struct AsmOptions {
  bool everyLap = false;  // first digit also decodes after the last
                          // the word "circular" in the text asks for everyLap too
  // The main source's path, which includes start from; empty or "-" for the
  // current directory.
  std::string sourcePath;
  // Where includes are looked for after the including file's folder: the -I
  // folders, then the bundled library's.
  std::vector<std::string> includeDirs;
  // Loops and ifs nest no deeper than this. The walks over them recurse, so
  // it is what the caller's stack holds: about 600 bytes a level.
  size_t maxDepth = kDefaultMaxDepth;
};

// Assembles symbol text to a program file (hex digits with the assembly as
// comments). On failure `program` is left empty and `errors` says why.
bool Assemble(std::string_view source, const AsmOptions& options, std::string* program,
              std::vector<AsmDiagnostic>* errors);
// The same, and `spans` maps every digit of the program to its source line.
bool Assemble(std::string_view source, const AsmOptions& options, std::string* program,
              std::vector<SourceSpan>* spans, std::vector<AsmDiagnostic>* errors);

// A "cell" declaration, for tools that show cells by name.
struct AsmCell {
  std::string name;  // as the text names it; a macro's own cells end in 'N
  // The cell's tape address, where the run starts on a fresh tape; none
  // where the assembler has lost track of the data pointer.
  std::optional<int64_t> address;
};

// The same, and `cells` holds every declaration met, in the program's order.
bool Assemble(std::string_view source, const AsmOptions& options, std::string* program,
              std::vector<SourceSpan>* spans, std::vector<AsmCell>* cells,
              std::vector<AsmDiagnostic>* errors);

// The source with its macros expanded and its includes read in, as text
// that assembles to the same program.
bool ExpandSource(std::string_view source, const AsmOptions& options, std::string* expanded,
                  std::vector<AsmDiagnostic>* errors);

// One line per position: position, digit, operation decoded in forward
// straight-line order.
std::string Disassemble(std::string_view programSource);

// "FILE:LINE:COLUMN: warning: message", a line as the assembler shows it;
// `mainName` stands for the main source.
std::string DiagnosticLine(const std::string& mainName, const AsmDiagnostic& diagnostic);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_ASSEMBLER_H_
