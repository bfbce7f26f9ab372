/*
 * Parses the source, has digits chosen for the whole program, then deals them out in order to
 * rows, one group for each source line, with the line's text beside it. Digits are only split
 * between lines and never reordered, since each one decodes against the digit run before it.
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

// Rows of at most kDigitsPerLine digits, the first with the text beside it.
void AppendRows(std::string_view digits, const std::string& text, std::string* program) {
  std::string row(digits.substr(0, kDigitsPerLine));
  if (!text.empty()) {
    // A row that already reaches the comment column still gets one space before the comment.
    row.append(row.size() < kCommentColumn ? kCommentColumn - row.size() : 1, ' ');
    row += "/ " + text + " /";
  }
  *program += row + "\n";
  // Later rows carry no comment: 130 digits give rows of 64, 64 and 2.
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
  const std::vector<std::string_view> lines = SourceLines(source);
  size_t next = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    const bool lastLine = i + 1 == lines.size();
    std::string row;
    // Digits whose line is earlier than this one are taken here too, so the walk can't stall on
    // them.
    const size_t first = next;
    // The halt at the end belongs to the last line.
    while (next < digits.size() && (digits[next].line <= line || lastLine)) {
      row += kHexDigits[digits[next++].digit & 15U];
    }
    if (next > first) {
      // Positions count from 0 and both ends are included; a line without digits gets no span.
      spans->push_back(
          {static_cast<int64_t>(first), static_cast<int64_t>(next - 1), line});
    }
    const std::string text = CommentText(lines[i]);
    if (!row.empty() || !text.empty()) AppendRows(row, text, program);
  }
  return true;
}

}  // namespace hexdelta
