/*
 * Runs symbol text through parsing, lowering and digit choice, then renders the chosen digits as a
 * commented listing and as spans that lead back to source lines. Each stage runs only if the one
 * before it succeeded, and all of them add their diagnostics to one list, which is resolved
 * against the sources at the end. The listing and the spans read the same digit sequence, so a
 * span's positions count the listing's digits in order.
 */
#include "asm/assembler.h"

#include "asm/digits.h"
#include "asm/listing.h"
#include "asm/lowering.h"
#include "asm/source_files.h"
#include "asm/syntax.h"
#include "asm/warnings.h"

namespace hexdelta {
namespace {

// The name a row of another file's code shows.
std::string FileName(const AsmSources& sources, int32_t file) {
  const std::string& name = sources.names[static_cast<size_t>(file)];
  return name.empty() || name == "-" ? "<stdin>" : name;
}

// Digits, and the text beside them in a comment.
std::string Row(const std::string& digits, const std::string& text) {
  std::string row = digits;
  if (!text.empty()) {
    // Short digit runs are padded so that comments line up; a run that reaches the column still
    // gets one space. Without digits the comment starts the row.
    if (!row.empty())
      row.append(row.size() < kCommentColumn ? kCommentColumn - row.size() : 1, ' ');
    row += "/ " + text + " /";
  }
  return row + "\n";
}

// Each line of the main source with the digits it asked for on its left.
// Code that an include read in follows the include's row on rows of its own,
// each "FILE:LINE: text", so that the main source keeps one row per line.
std::string Listing(const AsmSources& sources, const std::vector<PlacedDigit>& digits) {
  const std::vector<std::string_view> lines = SourceLines(sources.texts.front());
  std::vector<std::vector<std::string_view>> fileLines(sources.texts.size());
  const std::vector<int> placeLines = MainLines(sources);
  const auto mainLine = [&placeLines](SourcePoint at) {
    // Place 0 is the main text itself. A digit from any other place counts under the main line
    // looked up for that place.
    return at.place == 0 ? at.line : placeLines[static_cast<size_t>(at.place)];
  };
  std::string program;
  size_t next = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    std::string own;
    std::string included;
    // `next` only moves forward, so the digits must come in the order of their main lines.
    while (next < digits.size() && mainLine(digits[next].at) == line) {
      const SourcePoint at = CallSite(sources, digits[next].at);
      const int32_t file = sources.places[static_cast<size_t>(at.place)].file;
      // `own` is printed before `included`. Once an include has made a row, later digits of the
      // main line must get rows of their own too, or they would move ahead of the included code.
      if (file == 0 && included.empty()) {
        own += kHexDigits[digits[next++].digit & 15U];
        continue;
      }
      std::string run;
      // The first pass compares a digit with itself, so at least one digit is taken and the outer
      // loop advances.
      for (; next < digits.size() && mainLine(digits[next].at) == line; ++next) {
        const SourcePoint from = CallSite(sources, digits[next].at);
        if (from.line != at.line || from.place != at.place) break;
        run += kHexDigits[digits[next].digit & 15U];
      }
      std::vector<std::string_view>& texts = fileLines[static_cast<size_t>(file)];
      // A file's text is split when its first digit turns up, then reused for later rows.
      if (texts.empty()) texts = SourceLines(sources.texts[static_cast<size_t>(file)]);
      const std::string_view text = texts[static_cast<size_t>(at.line - 1)];
      included += Row(run, CommentText(FileName(sources, file) + ":" +
                                       std::to_string(at.line) + ": " + std::string(text)));
    }
    const std::string text = CommentText(lines[i]);
    // An empty last line gets no row; empty lines before it keep theirs.
    if (i + 1 == lines.size() && own.empty() && text.empty() && included.empty()) break;
    program += Row(own, text) + included;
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
  std::vector<AsmCell> cells;
  return Assemble(source, options, program, spans, &cells, errors);
}

bool Assemble(std::string_view source, const AsmOptions& options, std::string* program,
              std::vector<SourceSpan>* spans, std::vector<AsmCell>* cells,
              std::vector<AsmDiagnostic>* errors) {
  // Cleared up front so that a failed run leaves no old results. `errors` is only appended to.
  program->clear();
  spans->clear();
  cells->clear();
  AsmSources sources = MainSource(source, options);
  std::vector<AsmUnit> units;
  AsmDirectives directives;
  std::vector<AsmDiagnostic> found;
  std::vector<AsmUnit> lowered;
  std::vector<PlacedDigit> digits;
  bool done = ParseAssembly(&sources, options.maxDepth, &units, &directives, &found);
  if (done) WarnAboutUnits(units, &found);
  AsmOptions chosen = options;
  // Known only after parsing; either the option or the text can turn it on.
  chosen.everyLap = chosen.everyLap || directives.everyLap;
  done = done && LowerUnits(units, !chosen.everyLap, &lowered, cells, &found) &&
         ChooseDigits(lowered, chosen, &digits, &found);
  if (done) WarnAboutBrackets(digits, &found);
  // Done on failure as well, and on success it still delivers the warnings.
  const std::vector<AsmDiagnostic> shown = Resolved(sources, found);
  errors->insert(errors->end(), shown.begin(), shown.end());
  if (!done) return false;
  *program = Listing(sources, digits);
  *spans = SpansOf(sources, digits);
  return true;
}

std::string DiagnosticLine(const std::string& mainName, const AsmDiagnostic& diagnostic) {
  const char* kind = diagnostic.severity == AsmSeverity::kNote      ? "note: "
                     : diagnostic.severity == AsmSeverity::kWarning ? "warning: "
                                                                    : "";
  return (diagnostic.file.empty() ? mainName : diagnostic.file) + ":" +
         std::to_string(diagnostic.line) + ":" + std::to_string(diagnostic.column) + ": " +
         kind + diagnostic.message;
}

}  // namespace hexdelta
