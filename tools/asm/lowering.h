// Lowering: the words whose digits depend on what the assembler knows of the
// tape where they stand (counted "+" and "-", "set", "clear", "if", named
// cells) become units that the digit choice places.
#ifndef HEXDELTA_TOOLS_ASM_LOWERING_H_
#define HEXDELTA_TOOLS_ASM_LOWERING_H_

#include <vector>

#include "asm/assembler.h"
#include "asm/syntax.h"

namespace hexdelta {

// `cellsStartZero`: the run starts on a fresh tape, so every cell is 0; a
// program that runs in laps starts later laps on whatever the last one left.
// `cells` gets the declarations, once each.
bool LowerUnits(const std::vector<AsmUnit>& units, bool cellsStartZero,
                std::vector<AsmUnit>* lowered, std::vector<AsmCell>* cells,
                std::vector<AsmDiagnostic>* errors);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_LOWERING_H_
