/*
 * Adds warnings for two likely slips: a program that holds no halt, and a bracket left without a
 * partner in its block. The halt check walks the tree of units, while the bracket check walks the
 * placed digits in order, since what a digit means depends on the one before it. Both append to
 * the caller's list and leave their input as it is.
 */
#include "asm/warnings.h"

#include "asm/listing.h"
#include "asm/source_files.h"
#include "core/opcodes.h"

namespace hexdelta {
namespace {

bool IsRaw(const AsmUnit& unit, Opcode opcode) {
  return unit.kind == UnitKind::kInstruction && unit.opcode == static_cast<int>(opcode);
}

void Warn(std::vector<AsmDiagnostic>* warnings, SourcePoint at, std::string message) {
  warnings->push_back(DiagnosticAt(at, std::move(message), AsmSeverity::kWarning));
}

// An entry whose `digit` is null must not reach Named or the two warnings below, which read
// through it.
struct Bracket {
  const PlacedDigit* digit;
  bool turned;  // after an odd number of "@"
};

// How a warning names a bracket of the text and what it is there.
std::string Named(const Bracket& b, bool opening) {
  // The text before it ends in "a", so the "n" makes "an opening" and the space "a closing".
  const std::string role = opening ? "n opening" : " closing";
  if (b.digit->written == Written::kDigit) {
    return std::string("the digit '") + kHexDigits[b.digit->digit & 15U] +
           "' decodes here as a" + role + " bracket, which";
  }
  if (b.turned) return "after an '@' this bracket is a" + role + " one, which";
  return opening ? "this opening bracket" : "this closing bracket";
}

void WarnNoOpening(std::vector<AsmDiagnostic>* warnings, const Bracket& b) {
  Warn(warnings, b.digit->at,
       Named(b, false) +
           " has no opening one before it in its block, so it jumps back to where an "
           "outer one opened, or to the start");
}

void WarnNoClosing(std::vector<AsmDiagnostic>* warnings, const Bracket& b) {
  Warn(warnings, b.digit->at,
       Named(b, true) +
           " has no closing one after it in its block, so on 0 the run skips all that "
           "follows it");
}

bool IsBracketA(int opcode) {
  return opcode == static_cast<int>(Opcode::kBracketA) ||
         opcode == static_cast<int>(Opcode::kBracketAAlt);
}

bool IsBracketB(int opcode) {
  return opcode == static_cast<int>(Opcode::kBracketB) ||
         opcode == static_cast<int>(Opcode::kBracketBAlt);
}

}  // namespace

void WarnAboutUnits(const std::vector<AsmUnit>& units, std::vector<AsmDiagnostic>* warnings) {
  // Every block's units, from a list of work rather than by recursion.
  std::vector<const std::vector<AsmUnit>*> blocks = {&units};
  bool halts = false;
  // By index, since `blocks` grows during the walk and push_back may move its storage.
  for (size_t i = 0; i < blocks.size() && !halts; ++i) {
    for (const AsmUnit& unit : *blocks[i]) {
      halts = halts || unit.kind == UnitKind::kHalt || IsRaw(unit, Opcode::kHalt);
      if (!unit.body.empty()) blocks.push_back(&unit.body);
      if (!unit.elseBody.empty()) blocks.push_back(&unit.elseBody);
    }
  }
  if (!halts && !units.empty()) {
    const AsmUnit& last = units.back();
    // A block's `at` is its opening word; the run leaves the program at its "end".
    const bool block = last.kind == UnitKind::kLoop || last.kind == UnitKind::kIf;
    Warn(warnings, block ? last.endAt : last.at,
         "the program has no 'halt', so the run goes round it for ever");
  }
}

void WarnAboutBrackets(const std::vector<PlacedDigit>& digits,
                       std::vector<AsmDiagnostic>* warnings) {
  // The open brackets, innermost last; a loop's own, which the assembler laid
  // out and always pair, are there as a null digit and bound a block.
  std::vector<Bracket> open;
  int32_t previous = 0;
  int32_t direction = 1;
  for (const PlacedDigit& d : digits) {
    const int opcode = DecodeOpcode(d.digit, previous);
    // Set before the `continue` below, as the digit after one of the assembler's decodes against
    // it too.
    previous = d.digit;
    if (d.written == Written::kByAssembler) {
      if (IsBracketA(opcode)) {
        open.push_back({nullptr, false});
      } else if (IsBracketB(opcode)) {
        // Brackets of the text opened inside a loop can find no partner once it closes. In "while
        // [ end" the list is null, "[": the "[" is reported and dropped, then the null entry goes.
        for (; !open.empty() && open.back().digit != nullptr; open.pop_back()) {
          WarnNoClosing(warnings, open.back());
        }
        if (!open.empty()) open.pop_back();
      }
      continue;
    }
    if (opcode == static_cast<int>(Opcode::kReverse)) direction = 1 - direction;
    const Bracket here{&d, direction == 0};
    if (IsOpeningBracket(opcode, direction)) {
      open.push_back(here);
    } else if (IsClosingBracket(opcode, direction)) {
      // A null entry on top is a loop opened since, which a bracket of the text may not close: in
      // "[ while ] end" the "]" is reported and the "[" stays open.
      if (!open.empty() && open.back().digit != nullptr) {
        open.pop_back();
      } else {
        WarnNoOpening(warnings, here);
      }
    }
  }
  for (const Bracket& b : open) {
    if (b.digit != nullptr) WarnNoClosing(warnings, b);
  }
}

}  // namespace hexdelta
