/*
 * Parses the source, has digits chosen for the whole program, then walks the source line by line
 * to lay those digits out beside the text they came from. One index runs through the digits and
 * never goes back, so the rows joined in order give the full sequence, and the spans count
 * positions in it.
 */
#include "asm/from_bf.h"

#include <cstdint>

#include "asm/bf_digits.h"
#include "asm/bf_program.h"
#include "asm/listing.h"

namespace hexdelta {
namespace {

constexpr size_t kDigitsPerLine = 64;
// Loop positions are kept as signed 32-bit numbers.
constexpr size_t kMaxDigits = 0x7fffffff;

void AppendRow(std::string_view digits, const std::string& text, std::string* program) {
  std::string row(digits.substr(0, kDigitsPerLine));
  if (!text.empty()) {
    // Ten digits get 14 spaces; 24 or more get one, so the comment stays apart from them.
    row.append(row.size() < kCommentColumn ? kCommentColumn - row.size() : 1, ' ');
    row += "/ " + text + " /";
  }
  *program += row + "\n";
  for (size_t i = kDigitsPerLine; i < digits.size(); i += kDigitsPerLine) {
    *program += std::string(digits.substr(i, kDigitsPerLine)) + "\n";
  }
}

}  // namespace

bool TranslateBrainfuck(std::string_view source, std::string* program,
                        std::vector<SourceSpan>* spans,
                        std::vector<AsmDiagnostic>* errors) {
  program->clear();
  spans->clear();
  BfProgram parsed;
  if (!ParseBrainfuck(source, &parsed, errors)) return false;
  const std::vector<BfDigit> digits = ChooseBfDigits(parsed);
  if (digits.size() > kMaxDigits) {
    errors->push_back({1, 1,
                       "the translation would be longer than " +
                           std::to_string(kMaxDigits) + " digits"});
    return false;
  }
  size_t next = 0;
  int line = 1;
  size_t start = 0;
  // "<=" gives empty source, or the empty line after a final newline, its own pass, so the
  // remaining digits still get written.
  while (start <= source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    const bool lastLine = end == source.size();
    std::string row;
    const size_t first = next;
    // The halt at the end belongs to the last line.
    while (next < digits.size() && (digits[next].line <= line || lastLine)) {
      row += kHexDigits[digits[next++].digit & 15U];
    }
    // A line without digits gets no span. Both ends are inclusive: first 5 and next 8 give 5 to 7.
    if (next > first) {
      spans->push_back(
          {static_cast<int64_t>(first), static_cast<int64_t>(next - 1), line});
    }
    const std::string text = CommentText(source.substr(start, end - start));
    // Blank lines without digits are dropped from the output but still counted in `line`.
    if (!row.empty() || !text.empty()) AppendRow(row, text, program);
    if (lastLine) break;
    start = end + 1;
    ++line;
  }
  return true;
}

}  // namespace hexdelta
