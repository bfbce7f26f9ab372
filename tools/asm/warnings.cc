#include "asm/warnings.h"

#include "asm/source_files.h"
#include "core/opcodes.h"

namespace hexdelta {
namespace {

bool IsRaw(const AsmUnit& unit, Opcode opcode) {
  return unit.kind == UnitKind::kInstruction && unit.opcode == static_cast<int>(opcode);
}

bool Opens(const AsmUnit& unit) {
  return IsRaw(unit, Opcode::kBracketA) || IsRaw(unit, Opcode::kBracketAAlt);
}

bool Closes(const AsmUnit& unit) {
  return IsRaw(unit, Opcode::kBracketB) || IsRaw(unit, Opcode::kBracketBAlt);
}

void Warn(std::vector<AsmDiagnostic>* warnings, SourcePoint at, std::string message) {
  warnings->push_back(DiagnosticAt(at, std::move(message), AsmSeverity::kWarning));
}

}  // namespace

void WarnAboutUnits(const std::vector<AsmUnit>& units, std::vector<AsmDiagnostic>* warnings) {
  // Every block's units, from a list of work rather than by recursion.
  std::vector<const std::vector<AsmUnit>*> blocks = {&units};
  bool halts = false;
  bool reverses = false;
  for (size_t i = 0; i < blocks.size(); ++i) {
    for (const AsmUnit& unit : *blocks[i]) {
      halts = halts || unit.kind == UnitKind::kHalt || IsRaw(unit, Opcode::kHalt);
      reverses = reverses || IsRaw(unit, Opcode::kReverse) || unit.kind == UnitKind::kDigit;
      if (!unit.body.empty()) blocks.push_back(&unit.body);
      if (!unit.elseBody.empty()) blocks.push_back(&unit.elseBody);
    }
  }
  if (!halts && !units.empty()) {
    const AsmUnit& last = units.back();
    const bool block = last.kind == UnitKind::kLoop || last.kind == UnitKind::kIf;
    Warn(warnings, block ? last.endAt : last.at,
         "the program has no 'halt', so the run goes round it for ever");
  }
  if (reverses) return;
  for (const std::vector<AsmUnit>* block : blocks) {
    std::vector<const AsmUnit*> open;
    for (const AsmUnit& unit : *block) {
      if (Opens(unit)) open.push_back(&unit);
      if (!Closes(unit)) continue;
      if (open.empty()) {
        Warn(warnings, unit.at,
             "this closing bracket has no opening one before it in its block, so it "
             "jumps back to where an outer one opened, or to the start");
      } else {
        open.pop_back();
      }
    }
    for (const AsmUnit* unit : open) {
      Warn(warnings, unit->at,
           "this opening bracket has no closing one after it in its block, so on 0 the run "
           "skips all that follows it");
    }
  }
}

}  // namespace hexdelta
