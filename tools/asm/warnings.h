// Warnings: text that assembles but is likely not what was meant.
#ifndef HEXDELTA_TOOLS_ASM_WARNINGS_H_
#define HEXDELTA_TOOLS_ASM_WARNINGS_H_

#include <vector>

#include "asm/assembler.h"
#include "asm/digits.h"
#include "asm/syntax.h"

namespace hexdelta {

// A program with no halt anywhere.
void WarnAboutUnits(const std::vector<AsmUnit>& units, std::vector<AsmDiagnostic>* warnings);

// Brackets of the text ("[", "]", "#N", or "=D" that decodes to one) without
// a partner in their block, with the digits decoded straight through from
// the start and the roles of the brackets turned at each "@".
void WarnAboutBrackets(const std::vector<PlacedDigit>& digits,
                       std::vector<AsmDiagnostic>* warnings);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_WARNINGS_H_
