// The translator from brainfuck: each of "+ - < > . , [ ]" becomes hexdelta
// instructions, every other byte is a comment.
//
// "." writes the cell as a character; "," reads a line and stores its
// number, so a translated program reads each byte as a line holding the
// byte's decimal value. "[ ]" test the cell on entry and at every
// repetition, and the program ends with a halt.
#ifndef HEXDELTA_TOOLS_ASM_FROM_BF_H_
#define HEXDELTA_TOOLS_ASM_FROM_BF_H_

#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler.h"
#include "asm/source_map.h"

namespace hexdelta {

// The program file: each source line's digits, with the line as a comment.
// On failure `program` is left empty and `errors` says where and why.
bool TranslateBrainfuck(std::string_view source, std::string* program,
                        std::vector<SourceSpan>* spans,
                        std::vector<AsmDiagnostic>* errors);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_FROM_BF_H_
