// Warnings: text that assembles but is likely not what was meant.
#ifndef HEXDELTA_TOOLS_ASM_WARNINGS_H_
#define HEXDELTA_TOOLS_ASM_WARNINGS_H_

#include <vector>

#include "asm/assembler.h"
#include "asm/syntax.h"

namespace hexdelta {

// A program with no halt anywhere, and raw brackets without a partner in the
// same block ("[", "]", "#13", "#14"; a raw "@" turns their roles and a raw
// digit may be one, so a program with either is not checked for them).
void WarnAboutUnits(const std::vector<AsmUnit>& units, std::vector<AsmDiagnostic>* warnings);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_WARNINGS_H_
