#include "trace/source_lines.h"

#include <algorithm>

#include "asm/source_map.h"
#include "driver/driver.h"

namespace hexdelta {
namespace {

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// The comment parts of one program line, given whether it starts inside a
// comment, joined by spaces; the line itself when it has none.
std::string CommentOf(std::string_view line, bool inComment) {
  std::string text;
  bool any = false;
  size_t start = 0;
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != '/') continue;
    if (inComment) {
      const std::string part = Trimmed(line.substr(start, i - start));
      if (!part.empty()) {
        if (!text.empty()) text.push_back(' ');
        text.append(part);
      }
      any = true;
    }
    inComment = !inComment;
    start = i + 1;
  }
  return any ? text : Trimmed(line);
}

}  // namespace

SourceLines SourceLinesFromComments(std::string_view programText) {
  SourceLines lines;
  SourceDecoder decoder;
  int64_t position = 0;
  int number = 0;
  for (const std::string_view line : SplitLines(programText)) {
    ++number;
    const bool inComment = decoder.inComment != 0;
    std::vector<Nibble> digits;
    // The loader's own decoding, so that the positions are the loader's.
    DecodeSourceBytes(decoder, reinterpret_cast<const uint8_t*>(line.data()), line.size(),
                      &digits);
    lines.texts.push_back(CommentOf(line, inComment));
    if (digits.empty()) continue;
    const auto count = static_cast<int64_t>(digits.size());
    lines.spans.push_back({position, position + count - 1, number, 0});
    position += count;
  }
  return lines;
}

bool SourceLinesFromMap(std::string_view mapText, std::string_view sourceText,
                        SourceLines* lines, std::string* err) {
  std::vector<SourceSpan> spans;
  if (!ParseSourceMap(mapText, &spans, err)) return false;
  lines->spans.clear();
  lines->included.clear();
  for (const SourceSpan& s : spans) {
    size_t file = 0;
    if (!s.file.empty()) {
      const auto known = std::find(lines->included.begin(), lines->included.end(), s.file);
      file = static_cast<size_t>(known - lines->included.begin()) + 1;
      if (known == lines->included.end()) lines->included.push_back(s.file);
    }
    lines->spans.push_back({s.firstPosition, s.lastPosition, s.line, file});
  }
  lines->includedTexts.assign(lines->included.size(), {});
  lines->texts.clear();
  for (const std::string_view line : SplitLines(sourceText)) {
    lines->texts.push_back(Trimmed(line));
  }
  return true;
}

void SetIncludedText(SourceLines* lines, size_t index, std::string_view text) {
  std::vector<std::string>& texts = lines->includedTexts[index];
  texts.clear();
  for (const std::string_view line : SplitLines(text)) texts.push_back(Trimmed(line));
}

std::string SourceNameInMap(std::string_view mapText) {
  const std::vector<std::string_view> lines = SplitLines(mapText);
  constexpr std::string_view kPrefix = "source ";
  if (lines.size() < 2 || lines[1].substr(0, kPrefix.size()) != kPrefix) return "";
  return std::string(lines[1].substr(kPrefix.size()));
}

std::string DescribeSourceLine(const SourceLines& lines, int64_t position) {
  const auto after = std::upper_bound(
      lines.spans.begin(), lines.spans.end(), position,
      [](int64_t p, const SourceLines::Span& s) { return p < s.firstPosition; });
  if (after == lines.spans.begin()) return "";
  const SourceLines::Span& span = *(after - 1);
  if (position > span.lastPosition) return "";
  std::string text = span.file == 0 ? "" : lines.included[span.file - 1] + ":";
  text.append("L").append(std::to_string(span.line));
  const std::vector<std::string>& texts =
      span.file == 0 ? lines.texts : lines.includedTexts[span.file - 1];
  const auto index = static_cast<size_t>(span.line - 1);
  if (index < texts.size() && !texts[index].empty()) text += " " + texts[index];
  return text;
}

}  // namespace hexdelta
