// A brainfuck program read into loops, ready for the choice of digits.
#ifndef HEXDELTA_TOOLS_ASM_BF_PROGRAM_H_
#define HEXDELTA_TOOLS_ASM_BF_PROGRAM_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "asm/assembler.h"

namespace hexdelta {

struct BfItem {
  uint8_t opcode = 0;  // the hexdelta opcode of "+ - < > . ,"
  int32_t loop = -1;   // for "[ ... ]": its index in BfProgram::loops
  int line = 0;        // 1-based source line
};

struct BfLoop {
  std::vector<BfItem> body;
  int depth = 0;  // loops around it
  int line = 0;   // of "["
  int endLine = 0;
};

struct BfProgram {
  std::vector<BfItem> top;
  std::vector<BfLoop> loops;  // every inner loop before the loop around it
};

// Every byte but the eight symbols is a comment. False, with the place of the
// first unbalanced bracket, when the brackets do not pair up.
bool ParseBrainfuck(std::string_view source, BfProgram* program,
                    std::vector<AsmDiagnostic>* errors);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_BF_PROGRAM_H_
