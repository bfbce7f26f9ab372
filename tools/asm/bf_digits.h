// Digits for a brainfuck program, with its loops in a shape that re-tests
// the cell at every repetition for three steps.
//
// A loop "[ body ]" entered after the digit q is laid out as
//
//   e d1 d2 s1 s2 s3 s4 s5 s6 T X middle U
//
// e  decodes against q as "}": the entry jumps over d1 .. s6 to T.
// T  decodes as "[" against e and against s6: it tests the cell.
// X  decodes against T as the body's first instruction, against U as "{".
// U  closes the body: "]" pops T, the run goes on at X, now "{", which lands
//    on d2 and goes on with s1 decoded against X.
// s1 .. s6 are the body's last six instructions (pairs such as "<>" fill in
//    when the body is shorter), so a repetition costs "]", "{" and "[" over
//    the body itself, and a cell of 0 skips only X .. U.
// d1, d2 are never executed; d2 = X and d1 keeps a skip of an outer loop,
//    which walks through them, from meeting a bracket there.
#ifndef HEXDELTA_TOOLS_ASM_BF_DIGITS_H_
#define HEXDELTA_TOOLS_ASM_BF_DIGITS_H_

#include <cstdint>
#include <vector>

#include "asm/bf_program.h"

namespace hexdelta {

inline constexpr int kBfSlots = 6;

struct BfDigit {
  uint8_t digit = 0;
  int line = 0;  // the source line it stands for
};

// The digits of the whole program, ending with two halt marks.
std::vector<BfDigit> ChooseBfDigits(const BfProgram& program);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_BF_DIGITS_H_
