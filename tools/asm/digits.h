// The choice of digits: each unit gets digits that decode, in the order the
// run reaches them, to what was written.
#ifndef HEXDELTA_TOOLS_ASM_DIGITS_H_
#define HEXDELTA_TOOLS_ASM_DIGITS_H_

#include <cstdint>
#include <vector>

#include "asm/assembler.h"
#include "asm/syntax.h"

namespace hexdelta {

// Who chose a digit: the assembler, or the text as a raw symbol or digit.
enum class Written : uint8_t { kByAssembler, kSymbol, kDigit };

struct PlacedDigit {
  uint8_t digit = 0;
  SourcePoint at;  // the source that asked for it
  Written written = Written::kByAssembler;
};

// Chooses the shortest digit sequence, with the whole program in view; on
// failure says where and why no choice works.
bool ChooseDigits(const std::vector<AsmUnit>& units, const AsmOptions& options,
                  std::vector<PlacedDigit>* digits, std::vector<AsmDiagnostic>* errors);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_DIGITS_H_
