#include "asm/assembler.h"

#include "asm/digits.h"
#include "asm/listing.h"
#include "asm/lowering.h"
#include "asm/source_files.h"
#include "asm/syntax.h"
#include "asm/warnings.h"

namespace hexdelta {
namespace {

// Each source line with the digits it asked for on its left.
std::string Listing(const AsmSources& sources, const std::vector<PlacedDigit>& digits) {
  const std::vector<std::string_view> lines = SourceLines(sources.texts.front());
  std::string program;
  size_t next = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    std::string row;
    for (; next < digits.size() && MainLine(sources, digits[next].at) == line; ++next) {
      row += kHexDigits[digits[next].digit & 15U];
    }
    const std::string text = CommentText(lines[i]);
    if (!text.empty()) {
      if (!row.empty())
        row.append(row.size() < kCommentColumn ? kCommentColumn - row.size() : 1, ' ');
      row += "/ " + text + " /";
    }
    if (i + 1 == lines.size() && row.empty()) break;
    program += row + "\n";
  }
  return program;
}

// Runs of digits from one source line, in position order.
std::vector<SourceSpan> SpansOf(const AsmSources& sources,
                                const std::vector<PlacedDigit>& digits) {
  std::vector<SourceSpan> spans;
  for (size_t i = 0; i < digits.size(); ++i) {
    const auto position = static_cast<int64_t>(i);
    const SourcePoint at = CallSite(sources, digits[i].at);
    const int32_t file = sources.places[static_cast<size_t>(at.place)].file;
    const std::string name = file == 0 ? "" : sources.names[static_cast<size_t>(file)];
    if (!spans.empty() && spans.back().line == at.line && spans.back().file == name) {
      spans.back().lastPosition = position;
    } else {
      spans.push_back({position, position, at.line, name});
    }
  }
  return spans;
}

}  // namespace

bool Assemble(std::string_view source, const AsmOptions& options, std::string* program,
              std::vector<AsmDiagnostic>* errors) {
  std::vector<SourceSpan> spans;
  return Assemble(source, options, program, &spans, errors);
}

bool Assemble(std::string_view source, const AsmOptions& options, std::string* program,
              std::vector<SourceSpan>* spans, std::vector<AsmDiagnostic>* errors) {
  program->clear();
  spans->clear();
  AsmSources sources = MainSource(source, options);
  std::vector<AsmUnit> units;
  AsmDirectives directives;
  std::vector<AsmDiagnostic> found;
  std::vector<AsmUnit> lowered;
  std::vector<PlacedDigit> digits;
  bool done = ParseAssembly(&sources, options.maxDepth, &units, &directives, &found);
  if (done) WarnAboutUnits(units, &found);
  AsmOptions chosen = options;
  chosen.everyLap = chosen.everyLap || directives.everyLap;
  done = done && LowerUnits(units, !chosen.everyLap, &lowered, &found) &&
         ChooseDigits(lowered, chosen, &digits, &found);
  const std::vector<AsmDiagnostic> shown = Resolved(sources, found);
  errors->insert(errors->end(), shown.begin(), shown.end());
  if (!done) return false;
  *program = Listing(sources, digits);
  *spans = SpansOf(sources, digits);
  return true;
}

}  // namespace hexdelta
