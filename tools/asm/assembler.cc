#include "asm/assembler.h"

#include "asm/digits.h"
#include "asm/listing.h"
#include "asm/lowering.h"
#include "asm/syntax.h"

namespace hexdelta {
namespace {

// Each source line with the digits it asked for on its left.
std::string Listing(std::string_view source, const std::vector<PlacedDigit>& digits) {
  const std::vector<std::string_view> lines = SourceLines(source);
  std::string program;
  size_t next = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    std::string row;
    for (; next < digits.size() && digits[next].line == line; ++next) {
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
std::vector<SourceSpan> SpansOf(const std::vector<PlacedDigit>& digits) {
  std::vector<SourceSpan> spans;
  for (size_t i = 0; i < digits.size(); ++i) {
    const auto position = static_cast<int64_t>(i);
    if (!spans.empty() && spans.back().line == digits[i].line) {
      spans.back().lastPosition = position;
    } else {
      spans.push_back({position, position, digits[i].line});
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
  std::vector<AsmUnit> units;
  AsmDirectives directives;
  if (!ParseAssembly(source, &units, &directives, errors)) return false;
  AsmOptions chosen = options;
  chosen.everyLap = chosen.everyLap || directives.everyLap;
  std::vector<AsmUnit> lowered;
  if (!LowerUnits(units, !chosen.everyLap, &lowered, errors)) return false;
  std::vector<PlacedDigit> digits;
  if (!ChooseDigits(lowered, chosen, &digits, errors)) return false;
  *program = Listing(source, digits);
  *spans = SpansOf(digits);
  return true;
}

}  // namespace hexdelta
