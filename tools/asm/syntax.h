// The assembly text as a tree of units, each a digit or more to be placed.
#ifndef HEXDELTA_TOOLS_ASM_SYNTAX_H_
#define HEXDELTA_TOOLS_ASM_SYNTAX_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler.h"
#include "asm/constants.h"
#include "asm/source_files.h"

namespace hexdelta {

enum class UnitKind : uint8_t {
  kInstruction,  // one digit that decodes to `opcode`
  kDigit,        // one digit written as is
  kLoop,         // while ... end
  kHalt,         // two halt marks, with padding to reach them
  kPad,          // as much padding as what follows needs, maybe none
  // Words whose digits depend on what is known of the tape there; lowering
  // turns them into the units above and below.
  kAdd,   // add `number` to the cell
  kSet,   // set the cell to `number` ("clear" sets 0)
  kIf,    // if ... end, if keep NAME ... end, if ... else NAME ... end
  kCell,  // cell `name` `number`
  kAt,    // at `name`
  // Made by lowering only.
  kConstant,  // the shortest run of "+", "-" and "(" that makes `change`
  kChoice,    // the cheapest of `alternatives`
};

struct AsmUnit {
  UnitKind kind = UnitKind::kInstruction;
  int opcode = 0;     // kInstruction
  uint8_t digit = 0;  // kDigit
  SourcePoint at;
  SourcePoint endAt;  // kLoop, kIf: its "end"
  std::vector<AsmUnit> body;
  // kIf: "keep" or "else" names a scratch cell, which holds 0 before and after.
  bool keep = false;
  bool hasElse = false;
  SourcePoint elseAt;
  std::vector<AsmUnit> elseBody;
  int64_t number = 0;
  std::string name;
  CellChange change;
  std::vector<std::vector<AsmUnit>> alternatives;
};

// Repeat counts above this are refused rather than exhausting memory.
inline constexpr int64_t kMaxRepeat = 65535;
// Instructions, idioms and loops a program may hold, each a digit or more
// once placed.
inline constexpr int64_t kMaxUnits = 1000000;
inline std::string TooLongMessage() {
  return "the program is too long (at most " + std::to_string(kMaxUnits) +
         " instructions and loops)";
}

// The words of the language, which no macro may take as its name.
std::vector<std::string_view> AsmWords();

// A cell's name as its source wrote it, without what makes a macro's own
// cells unique to an expansion.
inline std::string_view ShownName(std::string_view name) {
  return name.substr(0, name.find('\''));
}

// What the text asks of the whole program.
struct AsmDirectives {
  bool everyLap = false;  // the word "circular"
};

// `sources` holds the main source as file 0 and gains every file included;
// blocks nest up to `maxDepth` deep.
bool ParseAssembly(AsmSources* sources, size_t maxDepth, std::vector<AsmUnit>* units,
                   AsmDirectives* directives, std::vector<AsmDiagnostic>* errors);

// The assembler's spelling of an opcode: its symbol, or "#13" / "#14" where
// the symbol is shared with 7 / 8.
std::string_view AsmSpelling(int opcode);

}  // namespace hexdelta

#endif  // HEXDELTA_TOOLS_ASM_SYNTAX_H_
