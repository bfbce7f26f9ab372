// The sixteen operations of the machine, named once for the core and every tool.
//
// A digit does not name its operation: the opcode executed at a position is
// |digit - previous digit|. Opcodes 13 and 14 behave exactly like 7 and 8.
#ifndef HEXDELTA_CORE_OPCODES_H_
#define HEXDELTA_CORE_OPCODES_H_

#include <array>
#include <cstdint>

namespace hexdelta {

// X(opcode, name, symbol, meaning)
#define HEXDELTA_OPCODES(X)                                                \
  X(0, kLeft, '<', "move the data pointer one cell left")                  \
  X(1, kRight, '>', "move the data pointer one cell right")                \
  X(2, kIncrement, '+', "add 1 to the cell (255 becomes 0)")               \
  X(3, kDecrement, '-', "subtract 1 from the cell (0 becomes 255)")        \
  X(4, kRead, ',', "read a line, store its number modulo 256 in the cell") \
  X(5, kWriteNumber, '.', "write the cell as decimal digits")              \
  X(6, kWriteChar, ':', "write the character whose code is the cell")      \
  X(7, kBracketA, '[', "forward: open a loop; backward: close it")         \
  X(8, kBracketB, ']', "forward: close a loop; backward: open it")         \
  X(9, kDouble, '(', "double the cell modulo 256")                         \
  X(10, kJumpForward, '}', "jump 8 places forward")                        \
  X(11, kJumpBackward, '{', "jump 8 places backward")                      \
  X(12, kReverse, '@', "reverse the direction of execution")               \
  X(13, kBracketAAlt, '[', "same as opcode 7")                             \
  X(14, kBracketBAlt, ']', "same as opcode 8")                             \
  X(15, kHalt, '_', "halt mark: two executed in a row end the run")

enum class Opcode : uint8_t {
#define HEXDELTA_OPCODE_ENUM(code, name, symbol, meaning) name = (code),
  HEXDELTA_OPCODES(HEXDELTA_OPCODE_ENUM)
#undef HEXDELTA_OPCODE_ENUM
};

struct OpcodeInfo {
  uint8_t code;
  char symbol;
  const char* name;  // without the leading k, for tools
  const char* meaning;
};

inline constexpr int kOpcodeCount = 16;

inline constexpr std::array<OpcodeInfo, kOpcodeCount> kOpcodeTable = {{
#define HEXDELTA_OPCODE_INFO(code, name, symbol, meaning) \
  {code, symbol, &#name[1], meaning},
    HEXDELTA_OPCODES(HEXDELTA_OPCODE_INFO)
#undef HEXDELTA_OPCODE_INFO
}};

// The rule the language rests on: the opcode executed at a position.
inline constexpr int32_t DecodeOpcode(int32_t nibble, int32_t previous) {
  const int32_t difference = nibble - previous;
  return difference < 0 ? -difference : difference;
}

inline constexpr char OpcodeSymbol(int opcode) {
  return kOpcodeTable[static_cast<unsigned>(opcode) & 15U].symbol;
}

// With direction 1 opcodes 7 and 13 open a loop and 8 and 14 close it;
// direction 0 swaps the roles.
inline constexpr bool IsOpeningBracket(int opcode, int32_t direction) {
  return direction != 0 ? (opcode == 7 || opcode == 13) : (opcode == 8 || opcode == 14);
}
inline constexpr bool IsClosingBracket(int opcode, int32_t direction) {
  return direction != 0 ? (opcode == 8 || opcode == 14) : (opcode == 7 || opcode == 13);
}

}  // namespace hexdelta

#endif  // HEXDELTA_CORE_OPCODES_H_
