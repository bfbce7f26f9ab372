// -E: the source as the assembler reads it once macros and includes are
// done, one line for each line of source that gave statements.
#include <string>

#include "asm/assembler.h"
#include "asm/source_files.h"
#include "asm/syntax.h"

namespace hexdelta {
namespace {

std::string Statement(const AsmUnit& unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (unit.kind) {
    case UnitKind::kInstruction:
      return std::string(AsmSpelling(unit.opcode));
    case UnitKind::kDigit:
      return std::string("=") + kHex[unit.digit & 15U];
    case UnitKind::kHalt:
      return "halt";
    case UnitKind::kPad:
      return "pad";
    case UnitKind::kAdd: {
      std::string text(1, unit.number < 0 ? '-' : '+');
      return text.append(std::to_string(unit.number < 0 ? -unit.number : unit.number));
    }
    case UnitKind::kSet:
      return "set " + std::to_string(unit.number);
    case UnitKind::kCell:
      return "cell " + unit.name + " " + std::to_string(unit.number);
    case UnitKind::kAt:
      return "at " + unit.name;
    default:  // blocks are written by Write; the parser makes no other kind
      return "";
  }
}

struct Writer {
  const AsmSources* sources = nullptr;
  std::string text;
  SourcePoint lineOf{-1, 0, -1};  // the source line the current output line is for
};

bool SameLine(const AsmSources& sources, SourcePoint a, SourcePoint b) {
  return a.line == b.line &&
         sources.places[static_cast<size_t>(a.place)].file ==
             sources.places[static_cast<size_t>(b.place)].file &&
         a.place == b.place;
}

void Put(Writer& w, SourcePoint at, int depth, const std::string& statement) {
  if (w.lineOf.place >= 0 && SameLine(*w.sources, w.lineOf, at)) {
    w.text += " " + statement;
    return;
  }
  if (w.lineOf.place >= 0) w.text += "\n";
  w.text.append(static_cast<size_t>(depth) * 2, ' ');
  w.text += statement;
  w.lineOf = at;
}

// Blocks are written from a list of work, not by recursion, so that any
// depth the parser takes is written too.
void Write(Writer& w, const std::vector<AsmUnit>& units) {
  struct Open {
    const std::vector<AsmUnit>* units;
    size_t next;
    const AsmUnit* block;  // whose "end" follows the units; null at the top
  };
  const auto depthOf = [&](size_t open) { return static_cast<int>(open) - 1; };
  std::vector<Open> work = {{&units, 0, nullptr}};
  while (!work.empty()) {
    Open& top = work.back();
    if (top.next == top.units->size()) {
      const AsmUnit* block = top.block;
      if (block != nullptr && block->hasElse && top.units == &block->body) {
        Put(w, block->elseAt, depthOf(work.size() - 1), "else " + block->name);
        top = {&block->elseBody, 0, block};
        continue;
      }
      if (block != nullptr) Put(w, block->endAt, depthOf(work.size() - 1), "end");
      work.pop_back();
      continue;
    }
    const AsmUnit& unit = (*top.units)[top.next++];
    const int depth = depthOf(work.size());
    if (unit.kind == UnitKind::kLoop || unit.kind == UnitKind::kIf) {
      Put(w, unit.at, depth,
          unit.kind == UnitKind::kLoop ? "while"
          : unit.keep                  ? "if keep " + unit.name
                                       : "if");
      work.push_back({&unit.body, 0, &unit});
      continue;
    }
    Put(w, unit.at, depth, Statement(unit));
  }
}

}  // namespace

bool ExpandSource(std::string_view source, const AsmOptions& options, std::string* expanded,
                  std::vector<AsmDiagnostic>* errors) {
  expanded->clear();
  AsmSources sources = MainSource(source, options);
  std::vector<AsmUnit> units;
  AsmDirectives directives;
  std::vector<AsmDiagnostic> found;
  const bool done = ParseAssembly(&sources, options.maxDepth, &units, &directives, &found);
  const std::vector<AsmDiagnostic> shown = Resolved(sources, found);
  errors->insert(errors->end(), shown.begin(), shown.end());
  if (!done) return false;
  Writer w;
  w.sources = &sources;
  if (directives.everyLap) w.text = "circular\n";
  Write(w, units);
  if (!units.empty()) w.text += "\n";
  *expanded = w.text;
  return true;
}

}  // namespace hexdelta
