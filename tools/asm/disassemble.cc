/*
 * Lists a program one row per digit, decoding each digit against the one before it in position
 * order, without following jumps.
 */
#include <cstdio>
#include <string>

#include "asm/assembler.h"
#include "asm/syntax.h"
#include "core/opcodes.h"
#include "driver/driver.h"

namespace hexdelta {

std::string Disassemble(std::string_view programSource) {
  const ProgramCode program = LoadSourceFromMemory(programSource);
  std::string listing = "position digit opcode symbol\n";
  int previous = 0;  // the previous nibble before the first step
  for (int64_t position = 0; position < program.codeLength; ++position) {
    const int digit = program.code[static_cast<size_t>(position)];
    const int opcode = DecodeOpcode(digit, previous);
    char row[64];
    std::snprintf(row, sizeof row, "%8lld %5x %6d ", static_cast<long long>(position),
                  static_cast<unsigned>(digit), opcode);
    listing += row;
    listing += AsmSpelling(opcode);
    listing += '\n';
    // Carry the raw digit, not the opcode: the next row's opcode comes from this pair of
    // neighbouring digits.
    previous = digit;
  }
  return listing;
}

}  // namespace hexdelta
