// The assembler: symbol text to a program file, and a program back to symbols.
#ifndef HEXDELTA_TOOLS_ASM_ASSEMBLER_H_
#define HEXDELTA_TOOLS_ASM_ASSEMBLER_H_

#include <string>
#include <string_view>
#include <vector>

#include "asm/source_map.h"

namespace hexdelta {

struct AsmDiagnostic {
  int line;    // 1-based
  int column;  // 1-based, in bytes
  std::string message;
};

struct AsmOptions {
  bool everyLap = false;  // first digit also decodes after the last
};                        // the word "circular" in the text asks for everyLap too

// Assembles symbol text to a program file (hex digits with the assembly as
// comments). On failure `program` is left empty and `errors` says why.
bool Assemble(std::string_view source, const AsmOptions& options, std::string* program,
              std::vector<AsmDiagnostic>* errors);
// The same, and `spans` maps every digit of the program to its source line.
bool Assemble(std::string_view source, const AsmOptions& options, std::string* program,
              std::vector<SourceSpan>* spans, std::vector<AsmDiagnostic>* errors);

// One line per position: position, digit, operation decoded in forward
// straight-line order.
std::string Disassemble(std::string_view programSource);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_ASSEMBLER_H_
