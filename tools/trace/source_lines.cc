/*
 * Builds and queries a table that leads from a program position to its source line.
 * SourceLinesFromComments decodes the program text and takes the texts from its comments;
 * SourceLinesFromMap copies the spans of a parsed map and takes the texts from the source, with
 * those of included files added later through SetIncludedText. DescribeSourceLine then finds the
 * span by binary search, so the spans must stay in position order.
 */
#include "trace/source_lines.h"

#include <algorithm>
#include <map>

#include "asm/source_map.h"
#include "driver/driver.h"

namespace hexdelta {
namespace {

// The views point into `text`, which must outlive them. Blank lines are kept so that index plus 1
// is the line number, but a final line end adds none: "a\n\nb\n" gives "a", "" and "b".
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
  // The index runs one past the last character, so that the end of the line closes a part as a "/"
  // would: "01 / add / 2 / two" gives "add two".
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != '/') continue;
    if (inComment) {
      const std::string part = Trimmed(line.substr(start, i - start));
      if (!part.empty()) {
        if (!text.empty()) text.push_back(' ');
        text.append(part);
      }
      // Set for a blank comment too, which then gives "" and not the line's digits.
      any = true;
    }
    inComment = !inComment;
    start = i + 1;
  }
  return any ? text : Trimmed(line);
}

// A row of code from an included file, as the assembler lists it after the
// include's row: "FILE:LINE: text".
struct IncludedRow {
  std::string file;
  int line = 0;
  std::string text;
};

bool ReadIncludedRow(std::string_view comment, IncludedRow* row) {
  for (size_t colon = comment.find(':'); colon != std::string_view::npos && colon > 0;
       colon = comment.find(':', colon + 1)) {
    size_t end = colon + 1;
    int line = 0;
    // At most nine digits are read, which fit a 32-bit int; a tenth stands where the colon must be
    // and fails the test below.
    while (end < comment.size() && end - colon <= 9 && comment[end] >= '0' &&
           comment[end] <= '9') {
      line = line * 10 + (comment[end++] - '0');
    }
    if (end == colon + 1 || line < 1 || end >= comment.size() || comment[end] != ':' ||
        (end + 1 < comment.size() && comment[end + 1] != ' ')) {
      continue;
    }
    // The listing wrote each "/" of the path as "|".
    row->file = std::string(comment.substr(0, colon));
    std::replace(row->file.begin(), row->file.end(), '|', '/');
    row->line = line;
    row->text = Trimmed(comment.substr(end + 1));
    return true;
  }
  return false;
}

// The index that `lines` gives the file, 1 for the first, added when new.
size_t IncludedFile(SourceLines* lines, const std::string& name) {
  const auto known = std::find(lines->included.begin(), lines->included.end(), name);
  if (known != lines->included.end()) {
    return static_cast<size_t>(known - lines->included.begin()) + 1;
  }
  // The two vectors grow together, as the index returned here serves both.
  lines->included.push_back(name);
  lines->includedTexts.emplace_back();
  return lines->included.size();
}

}  // namespace

SourceLines SourceLinesFromComments(std::string_view programText) {
  SourceLines lines;
  SourceDecoder decoder;
  int64_t position = 0;
  int number = 0;
  bool afterInclude = false;  // the rows of included code follow an include's row
  for (const std::string_view line : SplitLines(programText)) {
    // Taken before the decoding, which moves the comment state on to the end of this line.
    const bool inComment = decoder.inComment != 0;
    std::vector<Nibble> digits;
    // The loader's own decoding, so that the positions are the loader's.
    DecodeSourceBytes(decoder, reinterpret_cast<const uint8_t*>(line.data()), line.size(),
                      &digits);
    const std::string comment = CommentOf(line, inComment);
    IncludedRow row;
    // Each included row lets the next line be one too. The first line that does not read as such
    // ends the block and counts as the source's own.
    const bool included = afterInclude && ReadIncludedRow(comment, &row);
    afterInclude = included || comment.find("include \"") != std::string::npos;
    size_t file = 0;
    if (included) {
      file = IncludedFile(&lines, row.file);
      lines.includedTexts[file - 1][row.line] = row.text;
    } else {
      lines.texts.push_back(comment);
      ++number;
    }
    // A line without digits keeps its text and number but gets no span. Three digits from position
    // 5 make the span 5 to 7, and the next one starts at 8.
    if (digits.empty()) continue;
    const auto count = static_cast<int64_t>(digits.size());
    lines.spans.push_back({position, position + count - 1, included ? row.line : number, file});
    position += count;
  }
  return lines;
}

bool SourceLinesFromMap(std::string_view mapText, std::string_view sourceText,
                        SourceLines* lines, std::string* err) {
  std::vector<SourceSpan> spans;
  if (!ParseSourceMap(mapText, &spans, err)) return false;
  // Cleared only once the map has parsed, so a bad map leaves the caller's lines as they were.
  lines->spans.clear();
  lines->included.clear();
  lines->includedTexts.clear();
  for (const SourceSpan& s : spans) {
    const size_t file = s.file.empty() ? 0 : IncludedFile(lines, s.file);
    lines->spans.push_back({s.firstPosition, s.lastPosition, s.line, file});
  }
  lines->texts.clear();
  for (const std::string_view line : SplitLines(sourceText)) {
    lines->texts.push_back(Trimmed(line));
  }
  return true;
}

void SetIncludedText(SourceLines* lines, size_t index, std::string_view text) {
  std::map<int, std::string>& texts = lines->includedTexts[index];
  texts.clear();
  int number = 0;
  for (const std::string_view line : SplitLines(text)) texts[++number] = Trimmed(line);
}

std::string SourceNameInMap(std::string_view mapText) {
  const std::vector<std::string_view> lines = SplitLines(mapText);
  constexpr std::string_view kPrefix = "source ";
  if (lines.size() < 2 || lines[1].substr(0, kPrefix.size()) != kPrefix) return "";
  return std::string(lines[1].substr(kPrefix.size()));
}

std::string DescribeSourceLine(const SourceLines& lines, int64_t position) {
  // Finds the first span starting after the position; only the one before it can hold the
  // position. With spans 0 to 3 and 6 to 9, position 7 gets the second, while 5 gets the first and
  // fails the test of its last position.
  const auto after = std::upper_bound(
      lines.spans.begin(), lines.spans.end(), position,
      [](int64_t p, const SourceLines::Span& s) { return p < s.firstPosition; });
  if (after == lines.spans.begin()) return "";
  const SourceLines::Span& span = *(after - 1);
  if (position > span.lastPosition) return "";
  std::string text = span.file == 0 ? "" : lines.included[span.file - 1] + ":";
  text.append("L").append(std::to_string(span.line));
  std::string_view words;
  if (span.file == 0) {
    const auto index = static_cast<size_t>(span.line - 1);
    if (index < lines.texts.size()) words = lines.texts[index];
  } else {
    const std::map<int, std::string>& texts = lines.includedTexts[span.file - 1];
    const auto found = texts.find(span.line);
    if (found != texts.end()) words = found->second;
  }
  if (!words.empty()) text.append(" ").append(words);
  return text;
}

}  // namespace hexdelta
